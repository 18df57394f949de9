// net_files.h -- writers of the network engine's own files: the name table of its shared-memory
// mirror (RT_ShmCnfg.txt); and of the Game Manager's: host configurations (integrated.cfg), the
// address file (gspylite.cfg) and the listing client's listing.cfg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datagen/writer.h"

namespace datagen {

struct NameTableLine {
    int32_t number = 0;
    std::string name;
};

// Lines "%d\t%s\n", after the comment lines ("# ..."), each followed by an empty line when
// blankLines is set.
Bytes BuildNameTableFile(const std::vector<NameTableLine>& lines, const std::vector<std::string>& comments = {},
                         bool blankLines = false);

// A host configuration: "[Config]" then "key=value" lines in the order given.
struct ConfigLine {
    std::string key;
    std::string value;
};
Bytes BuildHostConfigFile(const std::vector<ConfigLine>& lines);
// "connect host:port\n".
Bytes BuildAddressFile(const std::string& hostAndPort);
// "master host:port" and one "lan host:port" line per LAN host.
Bytes BuildListingConfigFile(const std::string& master, const std::vector<std::string>& lanHosts);

// The sample tree's: a LAN-free Vull Match game over the sample level set, and a listing client
// that asks the master on 127.0.0.1:27900 and the LAN host 127.0.0.1:12888.
Bytes SampleHostConfig();
Bytes SampleListingConfig();

}  // namespace datagen
