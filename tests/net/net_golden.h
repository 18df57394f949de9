// net_golden.h -- golden message bytes of every writer and of the messages the server sends,
// shared by the message tests, the receive-path tests and the fuzz seeds.
#pragma once

// Golden messages: sequence 0 and net time 0x0100 unless the case says otherwise.
inline constexpr const char* G_MACHINE =
    "30 5d 00 01 00 01 02 03 2a 04 da 07 00 00 f4 01 00 00 e8 03 00 00 34 12 "
    "41 6e 6e 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
// Byte 3 of each golden message is the byte Session::Sent compares against a message type, and
// byte 1 is the byte Resign rewrites from msg_ComputeChecksum over the first message[0] bytes, so
// editing any other byte of a copy needs a Resign before it is fed.
inline constexpr const char* G_PING = "06 48 00 02 34 12";
// G_NETTIME is left out of G_RECEIVED, so the replay test never feeds it to NetFeedInput as a seed
// or in the joined stream.
inline constexpr const char* G_NETTIME = "06 04 00 03 00 01";
inline constexpr const char* G_NETOFFSET = "08 01 00 04 00 01 fb ff";
// G_RETRANSMIT is in G_RECEIVED; NetFeedInput sends four data updates before any traffic, so a
// RETRANSMIT fed there has update-link history to look up.
inline constexpr const char* G_RETRANSMIT = "08 04 00 05 00 01 fa 03";
// G_OPEN and G_CLOSE differ only in bytes 1 and 3 and one later byte, and neither is in
// G_RECEIVED.
inline constexpr const char* G_OPEN = "0c 09 00 07 00 01 01 00 00 00 00 00";
inline constexpr const char* G_CLOSE = "0c 09 00 08 00 01 00 00 00 00 00 00";
// Adjacent string literals join into one, and FromHex pairs hex digits regardless of spacing, so a
// split line yields the same bytes as long as each piece holds whole digit pairs.
inline constexpr const char* G_FILTER =
    "25 a7 00 09 00 01 03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 02 02 "
    "00 80 96 18 4b 04 02 01 00 00 c8 42 04";
inline constexpr const char* G_CREATE_DATA =
    "29 f8 00 0f 00 01 05 00 00 00 01 02 05 00 00 00 00 00 00 00 00 00 00 00 "
    "02 01 00 00 01 08 10 11 12 10 11 12 13 14 15 16 17";
// G_CREATE_DATA_NAMED matches G_CREATE_DATA through byte 24, apart from bytes 0 and 1, and then
// carries a longer tail, so the two seeds exercise the same create path with different lengths.
inline constexpr const char* G_CREATE_DATA_NAMED =
    "3d 90 00 0f 00 01 05 00 00 00 01 02 05 00 00 00 00 00 00 00 00 00 00 00 "
    "02 05 00 00 01 35 2d 31 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 08 10 11 12 10 11 12 13 14 15 16 17";
inline constexpr const char* G_CREATE_REAL =
    "6e b1 00 0f 00 01 06 00 00 00 02 00 06 00 00 00 00 00 00 00 00 00 00 00 "
    "01 01 00 00 01 dd cc bb aa 00 00 80 3f 00 00 00 40 00 00 40 40 00 00 00 "
    "3f 00 00 00 00 00 00 80 bf 00 00 00 00 00 00 00 00 00 00 1c c1 38 01 02 "
    "03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 31 32 33 34 35 36 "
    "37 38 39 3a 3b 3c 3d 3e 3f 40 41 42 43 44";
inline constexpr const char* G_CREATE_EVENT =
    "63 8f 00 0f 00 01 07 00 00 00 03 01 07 00 00 00 00 00 00 00 06 00 00 00 "
    "01 01 00 00 01 3c 00 00 00 03 00 00 00 00 00 80 3f 00 00 00 40 00 00 40 "
    "40 00 00 80 40 00 00 a0 40 00 00 c0 40 13 ee ff 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00";
inline constexpr const char* G_CREATE_TEXT =
    "1e 2f 00 0f 00 01 08 00 00 00 04 04 08 00 00 00 00 00 00 00 00 00 00 00 "
    "04 01 00 00 01 01";
// G_DELETE, G_CONTROL and G_NAME_RESULT are in G_RECEIVED; G_SUPPRESS, G_OBJTYPE, G_TXREQUEST and
// G_NAME are not, so the replay never feeds those four.
inline constexpr const char* G_DELETE = "0c 1a 00 10 00 01 09 00 00 00 00 00";
inline constexpr const char* G_SUPPRESS = "10 20 00 11 00 01 09 00 00 00 01 04 00 00 00 00";
inline constexpr const char* G_CONTROL = "10 1f 00 12 00 01 09 00 00 00 02 01 00 00 00 00";
inline constexpr const char* G_OBJTYPE = "10 20 00 13 00 01 09 00 00 00 03 00 00 00 00 00";
inline constexpr const char* G_TXREQUEST = "10 21 00 15 00 01 02 09 00 00 00 00 00 00 00 00";
inline constexpr const char* G_NAME =
    "24 b5 00 16 00 01 09 00 00 00 00 31 2d 37 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00";
// The two REAL update variants share byte 3 and differ in length and in byte 12; both are in
// G_RECEIVED, so each reaches NetFeedInput as its own seed.
inline constexpr const char* G_REAL_UPDATE_22 =
    "1e 06 00 19 00 01 00 01 06 00 00 00 32 00 00 80 3f 00 00 00 40 00 00 40 "
    "40 28 01 02 03 04";
inline constexpr const char* G_REAL_UPDATE_02 =
    "19 a3 00 19 00 01 00 01 06 00 00 00 02 00 00 80 3f 00 00 00 40 00 00 40 "
    "40";
inline constexpr const char* G_EVENT_UPDATE =
    "2f 87 00 1a 00 01 00 01 07 00 00 00 3c 00 00 00 03 00 00 00 00 00 80 3f "
    "00 00 00 40 00 00 40 40 00 00 80 40 00 00 a0 40 00 00 c0 40 13 ee ff";
// Like the REAL pair, the two DATA update variants share byte 3 and differ in length; both are fed
// as seeds.
inline constexpr const char* G_DATA_UPDATE_0 = "0d 22 00 1b 00 01 00 01 05 00 00 00 00";
inline constexpr const char* G_DATA_UPDATE_3 = "10 0d 00 1b 00 01 00 01 05 00 00 00 03 a1 a2 a3";
inline constexpr const char* G_TEXT_WRITE =
    "60 f8 00 1c 00 01 09 00 00 00 01 68 69 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline constexpr const char* G_ID_LIST = "14 60 05 1d 00 01 01 07 00 00 00 02 11 00 00 00 22 00 00 00";
// G_AM_MASTER, G_FIND_MASTER, G_CALL_MASTER and G_MASTER_RESULT are left out of G_RECEIVED.
inline constexpr const char* G_AM_MASTER = "0a 2a 00 23 00 01 01 02 03 00";
inline constexpr const char* G_FIND_MASTER = "08 2e 00 24 00 01 04 05";
inline constexpr const char* G_CALL_MASTER = "0f a8 00 26 00 01 04 03 02 01 07 08 02 aa bb";
inline constexpr const char* G_MASTER_RESULT = "0f aa 00 28 00 01 04 03 02 01 07 08 02 aa bb";
inline constexpr const char* G_VERIFICATION = "08 08 00 06 00 01 01 00";
inline constexpr const char* G_UNIQUE_ID = "10 59 00 14 00 01 09 00 00 00 ef be ad de 00 00";
inline constexpr const char* G_NAME_RESULT = "10 22 00 17 00 01 09 00 00 00 01 00 00 00 00 00";
inline constexpr const char* G_FOUND_MASTER = "0c 42 00 25 00 01 07 78 56 34 12 00";
// G_FWD_MASTER differs from G_CALL_MASTER only in byte 1 and byte 3, and G_FWD_MASTER_RESULT is
// shorter than G_MASTER_RESULT; both forwarded forms are in G_RECEIVED.
inline constexpr const char* G_FWD_MASTER = "0f a9 00 27 00 01 04 03 02 01 07 08 02 aa bb";
inline constexpr const char* G_FWD_MASTER_RESULT = "0d 43 00 29 00 01 04 03 02 01 07 08 00";
// G_SERVER_MACHINE, not G_MACHINE, is the first entry of G_RECEIVED, so it opens the joined stream
// the replay test builds.
inline constexpr const char* G_SERVER_MACHINE =
    "30 41 00 01 00 01 01 03 2a 07 28 0a 00 00 00 00 00 00 00 00 00 00 00 00 "
    "41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54 00 00 00 00";
inline constexpr const char* G_SERVER_NAME20 =
    "24 f8 00 16 00 01 09 00 00 00 01 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d "
    "4e 4f 50 51 52 53 54 00 00 00 00 00";

// The messages a client receives, as the fuzz seeds and the replay tests feed them.
inline constexpr const char* G_RECEIVED[] = {
    G_SERVER_MACHINE, G_PING, G_NETOFFSET, G_RETRANSMIT, G_VERIFICATION, G_CREATE_DATA, G_CREATE_DATA_NAMED,
    G_CREATE_REAL, G_CREATE_EVENT, G_CREATE_TEXT, G_DELETE, G_CONTROL, G_UNIQUE_ID, G_SERVER_NAME20,
    G_NAME_RESULT, G_REAL_UPDATE_22, G_REAL_UPDATE_02, G_EVENT_UPDATE, G_DATA_UPDATE_0, G_DATA_UPDATE_3,
    G_TEXT_WRITE, G_ID_LIST, G_FOUND_MASTER, G_FWD_MASTER, G_FWD_MASTER_RESULT,
};
