// The yes-or-no question asked before the shown record is deleted.
#ifndef SHELL_PROMPT_H
#define SHELL_PROMPT_H

// 1 for Y or y, 0 for N, n or Esc; every other key is ignored.
int AreYouSure();

#endif
