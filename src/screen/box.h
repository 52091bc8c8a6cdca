// The single-line frames of the program's boxes, `inner` cells wide between
// their sides, the left side in column `col`.
#ifndef SCREEN_BOX_H
#define SCREEN_BOX_H

void BoxTop(int row, int col, int inner, int attr);      // the top edge and corners
void BoxBottom(int row, int col, int inner, int attr);   // the bottom edge and corners
void BoxDivider(int row, int col, int inner, int attr);  // a rule joined to both sides
// A row between the sides: `text` (cut to fit) `indent` cells in, blanks
// around it.
void BoxLine(int row, int col, int inner, const char *text, int indent, int attr);

#endif
