// The warning box that lists the items an operation could not process.
#pragma once

class MCObCollection;

// Shows text captioned "Warning" with the names of the first five id objects of items, one a line
// indented by two blanks (other objects take a place but add nothing), and "  ...." after them when
// there are more than five. items may be null.
void MfPutNoExecMsg(const char* text, MCObCollection* items);
// Nothing when failed is empty; textSome with the names when only some of total failed; textAll
// without names when all did.
void MfPutNoExecMsg(const char* textAll, const char* textSome, int total, MCObCollection* failed);
