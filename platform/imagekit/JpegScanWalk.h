// A quick check that the entropy-coded data of a baseline JPEG is whole: every Huffman code of every
// block is walked (the codes are read, the coefficients are not made), the restart markers must come
// in turn, nothing but padding may be left at the end of an interval, and the end of the image must
// follow the scan. Only the common form is walked: one sequential Huffman scan of all components,
// grey or YCbCr, 8-bit samples, whole-number sampling ratios. For anything else, and for any doubt,
// the answer is false and the caller decodes, so the walk refuses nothing that a decode accepts and
// accepts nothing that a strict decode refuses.
#pragma once

#include <cstdio>

#include <jpeglib.h>

// c has read the header up to the first scan from memory (jpeg_mem_src); its source still points at
// the scan's data.
bool JpegScanDataIsWhole(const jpeg_decompress_struct& c);
