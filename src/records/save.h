// Saving newrec at its place in name order.
#ifndef RECORDS_SAVE_H
#define RECORDS_SAVE_H

int SaveRecord();

#endif
