-- The tables of every store database: the folder databases and the master database are both made
-- from this file by the build, as the templates qrvk.qrvkinfotemplate.mdb and
-- qrvk.masterinfotemplate.mdb.
--
-- Declared types: "double" for DBL_ columns (REAL), "text" for STR_ columns (TEXT affinity, so a
-- text such as '00123' is stored and read back as written), "tinyint" for byte columns and
-- "integer" for 32-bit ones (the database layer reads them as UI1 and I4), "blob" for binary data.
-- Every keyed table has the double primary key DBL_ID, drawn from its row in T_PMASTER.

-- Key seeds: the last key handed out per keyed table; a table's row is made with its first key.
CREATE TABLE T_PMASTER (
    STR_TBLNAME text,
    DBL_SEED double,
    UNIQUE (STR_TBLNAME)
);

-- One row per document file of the folder, by its stored name.
CREATE TABLE T_FILE (
    DBL_ID double PRIMARY KEY,
    STR_FILENAME text
);
CREATE INDEX T_FILE_BY_NAME ON T_FILE (STR_FILENAME);

-- Keywords; the inner name is the view name upper-cased, by which keywords are the same.
CREATE TABLE T_KEYWORD (
    DBL_ID double PRIMARY KEY,
    STR_VIEWNAME text,
    STR_INNERNAME text
);
CREATE INDEX T_KEYWORD_BY_INNERNAME ON T_KEYWORD (STR_INNERNAME);

-- A document's comment and its upper-cased search copy.
CREATE TABLE T_TAG (
    DBL_ID double PRIMARY KEY,
    STR_TAG text,
    STR_TAG_SEARCH text
);

-- Recognised or extracted text of a document and its upper-cased search copy.
CREATE TABLE T_SRCHTXT (
    DBL_ID double PRIMARY KEY,
    STR_SRCHTXT text,
    STR_SRCHTXT_SEARCH text
);
INSERT INTO T_PMASTER (STR_TBLNAME, DBL_SEED) VALUES ('T_SRCHTXT', 0.0);

-- Markers drawn over a page: kind, line width, page, image file, rectangle "l,t,r,b", colour.
CREATE TABLE T_MARKER (
    DBL_ID double PRIMARY KEY,
    NUM_KIND integer,
    NUM_POINT tinyint,
    NUM_PAGE integer,
    STR_FILENAME text,
    STR_VALUE text,
    COLOR integer
);

-- Data blocks of a document (kind 1 is the thumbnail) with their attribute text.
CREATE TABLE T_BLOB (
    DBL_ID double PRIMARY KEY,
    NUM_KIND tinyint,
    STR_ATTR text,
    BLOB blob
);

-- Links of attribute records (left) to file records (right), by link kind and key.
CREATE TABLE T_LINK (
    NUM_LKIND tinyint,
    NUM_RKIND tinyint,
    DBL_LID double,
    DBL_RID double
);
CREATE INDEX T_LINK_BY_LEFT ON T_LINK (NUM_LKIND, DBL_LID);
CREATE INDEX T_LINK_BY_RIGHT ON T_LINK (NUM_RKIND, DBL_RID);
