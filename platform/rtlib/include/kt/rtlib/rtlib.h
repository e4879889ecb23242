// The run-time library of the real-time processor board, as the board's drivers and the
// sender's board platform layer call it: message output, the software-module registry, the
// peripheral bus (board addresses, the init mask, exit control), the processor clock period and
// the memory functions.
//
// On Linux this is a substitute: messages are captured (kt/rtlib/testing.h) and written to the
// project log, the bus is reached through the hooks of kt/rtlib/bus.h, and exit() goes through a
// replaceable handler so that tests can observe it.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Message module -------------------------------------------------------------------------
// Prints a message of a source (a driver or library number) with a message number into the
// target's message module. The format is printf-like.
void msg_error_printf(int source, int number, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void msg_warning_printf(int source, int number, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void msg_info_printf(int source, int number, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Sets an additional error text for a source and message number.
void msg_error_set(int source, int number, const char* text);

// ---- Software-module registry ---------------------------------------------------------------
// A registered software module (drivers register their boards under a parent module).
struct vcm_module_descriptor {
  std::uint32_t id = 0;
  vcm_module_descriptor* parent = nullptr;
  char name[64] = {};
  int version[6] = {};
  std::uint32_t address = 0;
  int status = 0;
};
using vcm_module_type = vcm_module_descriptor;

// Finds the first module with the id, searching after `start` (nullptr: from the first). The
// registry always holds the processor board's I/O module 0x3000 as a root.
vcm_module_type* vcm_module_find(std::uint32_t id, vcm_module_type* start);
// Registers a module under a parent; returns it (nullptr when the registry is full).
vcm_module_type* vcm_module_register(std::uint32_t id, vcm_module_type* parent, const char* name,
                                     int v1, int v2, int v3, int v4, int v5, int v6, int spare1,
                                     int spare2, std::uint32_t address, int spare3);
// Sets a module's status (1 = initialised). Returns 0, or -1 for a null module.
int vcm_module_status_set(vcm_module_type* module, int status);

// ---- Peripheral bus and exit control --------------------------------------------------------
// One bit per initialised peripheral board, bit n for the board in slot n.
extern std::uint32_t zlb_peripheral_init;
// When set, a fatal bus address error sets zlb_exit_val to 1 instead of ending the application.
extern int zlb_avoid_exit;
extern int zlb_exit_val;

// The base address of the index-th board (0 = the first, in slot order) whose identification
// word carries board_id in its upper 16 bits (board_id is given as 0xNNNN0000). Ethernet boards
// answer with their dual-port memory window 0x08000000 + slot x 0x800000. 0 when there is none.
std::uint32_t get_peripheral_addr(std::uint32_t board_id, std::uint8_t index);

// Ends the application with the code (after the test hook of kt/rtlib/testing.h, when one is
// installed: a hook may throw instead).
[[noreturn]] void rt_exit(int code);

// ---- Processor board ------------------------------------------------------------------------
// The processor board's clock period in seconds: one time-stamp counter tick.
extern double cpb3310_cpu_prd;

// Reads the processor's time-stamp counter (ticks of cpb3310_cpu_prd). See kt/rtlib/bus.h for
// its source.
std::uint64_t rt_time_stamp_read();

// ---- Memory ---------------------------------------------------------------------------------
// The target's heap and memory functions. rt_malloc can be made to fail in tests.
void* rt_malloc(std::size_t size);
void rt_free(void* pointer);
void* rt_memcpy(void* destination, const void* source, std::size_t count);
void* rt_memset(void* destination, int value, std::size_t count);
