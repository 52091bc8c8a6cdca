// File transfers during a call, run by external programs with the COM port's
// line lent to them for the length of the transfer. Each protocol is an entry
// of the table: its name and the programs that receive and send.
#ifndef DIALLER_TRANSFER_H
#define DIALLER_TRANSFER_H

#include <cstddef>
#include <cstdint>

// How a receiver learns from what the line brings that the far end's sender
// has ended the session, for a protocol whose receiver waits for a last word
// that can be lost: `screen` says how much of what waits is still the
// session's (the rest is the far end's own and waits for the terminal),
// `over` that the receiver may be ended as having finished.
struct t_session_end {
    void (*reset)();
    size_t (*screen)(const uint8_t *waiting, size_t count, uint32_t now_ms);
    int (*over)(uint32_t now_ms);
};

struct t_protocol {
    const char *name;            // in the box's titles and the picker
    const char *const *receive;  // the receiver's arguments, run in a private folder;
                                 // NAME_ARG stands for the name to store under, asked for
    const char *const *send;     // the sender's; PATH_ARG stands for the file
    const char *missing;         // the message when the programs are not installed
    int kermit;                  // Kermit packets: the far end's names are checked on
                                 // their way to the receiver, a cancel is an error packet
    const t_session_end *end;    // nullptr: the receiver always ends by itself
};

extern const char PATH_ARG[];
extern const char NAME_ARG[];
extern const t_protocol zmodem_protocol;
// What the picker offers, in its order.
extern const t_protocol *const protocols[];
extern const int protocol_count;

// Runs a transfer with `proto`: a download when `download`, else an upload
// (the path is asked for). `start` are received characters that began the
// session, for the program. The port is taken back and the terminal's screen
// is as before. 0 when it went through, 1 when refused, aborted or failed.
int RunTransfer(const t_protocol *proto, int download, const uint8_t *start, int start_len);

// A ZMODEM session the watch found (ZM_SEND or ZM_RECEIVE).
int ZmodemTransfer(int kind);

// A transfer the user starts (Alt-U, Alt-D): the protocol is picked in a
// box first; Esc there leaves the terminal as it was (1).
int HandTransfer(int download);

#endif
