// Screen output straight into the text buffer, and the hardware cursor.
#ifndef SCREEN_SCREEN_H
#define SCREEN_SCREEN_H

#include <cstdint>

extern uint8_t cursend;  // end scan line of the cursor found at start-up
extern int insert;       // 1 insert mode (block cursor), 0 overwrite (line cursor)

void ScrPrintf(int row, int col, const char *string, int attr);
void ScrPutc(uint8_t row, uint8_t col, uint8_t ch, int attr);
int GetScrChar(int row, int col);
int SaveStr(int row, int col, int length, char *str);
// A run of box characters to draw: `left`, `count` times `fill`, `right`
// (an end of 0 is left out). The text lives until the next call.
char *CharRun(char left, char fill, int count, char right);

void CursPos(uint8_t row, uint8_t col);
void CursOff();
void CursLine();
void CursBlk();
void GetCursInfo();

#endif
