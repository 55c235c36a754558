// Command ids of the document viewer, as its menus, keys and windows route them.
#pragma once

enum : int
{
    ID_CANCEL_EDIT_CNTR = 32768,
    ID_PAGE_SETUP = 32771,
    ID_EDIT_DELETE = 32772,
    ID_TO_TOP = 32773,
    ID_TO_BOTTOM = 32774,
    ID_EDIT_SELECT_ALL = 32775,
    ID_SHOW_MARKER = 32776,
    ID_DELETE_ALL_MARKER = 32777,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    ID_HELP_FINDER = 57670,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
};

// What a window answers for a command's menu state.
struct QRVKDWCmdState
{
    bool enabled = false;
    bool checked = false;
};
