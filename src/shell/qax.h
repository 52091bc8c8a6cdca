// The two information boxes: the About box and the one presenting the maker.
#ifndef SHELL_QAX_H
#define SHELL_QAX_H

// Each shows its box until a key is pressed, then redraws the working screen.
int About();
int QAX_Tell();

#endif
