// The telnet protocol on a caller's socket, below each platform's line
// layer, in one of two modes:
//  - negotiating (the door is the caller's telnet peer): what the caller
//    sends loses its commands, negotiations and subnegotiations (CR NUL and
//    CR LF read as CR), what the door sends has each 0xFF doubled. The door
//    offers to echo and to suppress go-ahead, so the caller's client neither
//    echoes the password nor waits for line mode; it accepts binary and
//    refuses every other option, whatever the caller asks or starts.
//  - plain (the host speaks telnet with the caller and relays the bytes):
//    nothing is offered or answered and what the door sends goes unchanged;
//    commands and subnegotiations that still arrive are dropped, an IAC IAC
//    is the one data byte 255 it stands for, the rest is data as it stands.
// The state is a few bytes, the same for any input: a subnegotiation of any
// length is skipped without being kept.
#pragma once

#include <cstddef>
#include <string>

enum class TelnetMode { kNegotiating, kPlain };

// Starts a fresh protocol state for a newly opened line; in negotiating mode
// queues the door's own offers (WILL ECHO, WILL SGA) as bytes to send.
void telnetStart(TelnetMode mode);
// Forgets the protocol state; nothing queued survives. Bytes then pass both
// ways unchanged.
void telnetStop();

// Decodes `size` received bytes: the caller's data is appended to `data`,
// answers to the caller's negotiations are queued for sending.
void telnetReceive(const char* bytes, size_t size, std::string* data);
// Appends `bytes` to `wire` as they must travel.
void telnetEncode(const std::string& bytes, std::string* wire);

// Protocol bytes queued for the caller (offers and answers), in order; the
// line layer sends them ahead of the next data and empties this. It holds at
// most kTelnetMaxQueued bytes: answers beyond that, to a caller who keeps
// asking without reading, are dropped.
std::string& telnetOutgoing();
constexpr size_t kTelnetMaxQueued = 4096;
