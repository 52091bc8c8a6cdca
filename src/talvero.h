// Shared declarations of the phone book: the record types and the globals that
// the shell, the record store and the settings share for the whole run.
#ifndef TALVERO_H
#define TALVERO_H

#include <cstddef>
#include <cstdint>

// One phone-book entry; the same 384 bytes in memory and in the data file.
struct DATAREC {
    char name[34];
    char address1[34];
    char address2[34];
    char csz[34];
    char phone[34];
    char notes[5][41];
    char future[9];
};
static_assert(sizeof(DATAREC) == 384);
static_assert(offsetof(DATAREC, name) == 0);
static_assert(offsetof(DATAREC, address1) == 34);
static_assert(offsetof(DATAREC, address2) == 68);
static_assert(offsetof(DATAREC, csz) == 102);
static_assert(offsetof(DATAREC, phone) == 136);
static_assert(offsetof(DATAREC, notes) == 170);
static_assert(offsetof(DATAREC, notes) + 41 * 4 == 334);
static_assert(offsetof(DATAREC, future) == 375);

// The configuration record, which is also the whole of TALVERO.CFG.
struct SETUP {
    int16_t comm_port;
    char dial_str[25];
    char hangup_str[25];
    char reset_str[25];
    char data_file_name[13];
};
static_assert(sizeof(SETUP) == 90);
static_assert(offsetof(SETUP, comm_port) == 0);
static_assert(offsetof(SETUP, dial_str) == 2);
static_assert(offsetof(SETUP, hangup_str) == 27);
static_assert(offsetof(SETUP, reset_str) == 52);
static_assert(offsetof(SETUP, data_file_name) == 77);

constexpr int REC_SIZE = 384;
constexpr int CHUNK_RECS = 32;
constexpr int CHUNK_SIZE = CHUNK_RECS * REC_SIZE;  // 12288
constexpr int PATH_SIZE = 128;

// Shell.
extern uint8_t remember;
extern char home_dir[PATH_SIZE];
extern uint8_t origvmode;
extern uint8_t origdpage;
extern uint16_t *scr_address;
extern int attr_n, attr_a, attr_e, attr_s, attr_su;

// Record store.
extern DATAREC *newrec;
extern DATAREC *currec;
extern DATAREC *nullrec;
extern DATAREC *data_chunk;
extern DATAREC *d;
extern int16_t cur_rec_num;
extern int16_t max_records;
extern char data_file_path[PATH_SIZE];
extern char temp_file_path[PATH_SIZE];

// Settings.
extern SETUP *setup;
extern char cfg_file_path[PATH_SIZE];

// Serial port state: the rings shared by the interrupt handler and the main
// program, the port's addresses and the modem-line states. One exists while a
// dialling operation runs.
struct t_port_info {
    uint8_t a_transmit_buffer[1024];
    uint8_t a_receive_buffer[2048];  // 1024 receive words of 16 bits
    uint16_t tx_head;
    uint16_t tx_tail;
    uint16_t rx_head;
    uint16_t rx_tail;
    uint16_t port;
    uint16_t base_address;
    uint16_t irq;
    uint16_t int_vec_num;
    uint32_t baud_rate;
    uint8_t data_bits;
    uint8_t parity;
    uint8_t stop_bits;
    uint8_t non_int_chars;
    uint8_t max_tx_chars;
    uint16_t obey_rts_cts;
    uint16_t dsr_state;
    uint16_t cts_state;
    uint16_t dcd_state;
};
static_assert(offsetof(t_port_info, a_receive_buffer) == 1024);
static_assert(offsetof(t_port_info, tx_head) == 3072);
static_assert(offsetof(t_port_info, int_vec_num) == 3086);
static_assert(offsetof(t_port_info, baud_rate) == 3088);
static_assert(offsetof(t_port_info, max_tx_chars) == 3096);
static_assert(offsetof(t_port_info, dcd_state) == 3104);

#endif
