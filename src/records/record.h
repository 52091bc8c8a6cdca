// The record store's buffers and the null record; the format itself is
// records/format.h.
#ifndef RECORDS_RECORD_H
#define RECORDS_RECORD_H

#include "records/format.h"
#include "talvero.h"

void SetNullRec();

#endif
