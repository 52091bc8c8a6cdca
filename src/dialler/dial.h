// Dialling the shown record's phone number.
#ifndef DIALLER_DIAL_H
#define DIALLER_DIAL_H

int DialPhone();

#endif
