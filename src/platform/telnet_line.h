// The telnet protocol on a caller's socket, below each platform's line
// layer: what the caller sends loses its commands and negotiations (CR NUL
// and CR LF read as CR), what the door sends has each 0xFF doubled. The door
// offers to echo and to suppress go-ahead, so the caller's client neither
// echoes the password nor waits for line mode; it accepts binary and refuses
// every other option.
#pragma once

#include <cstddef>
#include <string>

// Starts a fresh protocol state for a newly opened line and queues the
// door's own offers (WILL ECHO, WILL SGA) as bytes to send.
void telnetStart();
// Forgets the protocol state; nothing queued survives.
void telnetStop();

// Decodes `size` received bytes: the caller's data is appended to `data`,
// answers to the caller's negotiations are queued for sending.
void telnetReceive(const char* bytes, size_t size, std::string* data);
// Appends `bytes` to `wire` as they must travel: every 0xFF doubled.
void telnetEncode(const std::string& bytes, std::string* wire);

// Protocol bytes queued for the caller (offers and answers), in order; the
// line layer sends them ahead of the next data and empties this.
std::string& telnetOutgoing();
