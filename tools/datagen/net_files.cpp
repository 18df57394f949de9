// net_files.cpp -- writers of the network engine's own files.
#include "datagen/net_files.h"

namespace datagen {

Bytes BuildNameTableFile(const std::vector<NameTableLine>& lines, const std::vector<std::string>& comments,
                         bool blankLines)
{
    std::string text;
    for (const std::string& comment : comments) {
        // Comment lines come first, each prefixed "# " and on its own line; with no lines and no
        // comments the file is empty.
        text += "# " + comment + "\n";
    }
    for (const NameTableLine& line : lines) {
        // Number and name are separated by a single tab, and the name is written as given.
        text += std::to_string(line.number) + "\t" + line.name + "\n";
        if (blankLines) {
            text += "\n";
        }
    }
    return BytesOf(text);
}

Bytes BuildHostConfigFile(const std::vector<ConfigLine>& lines)
{
    std::string text = "[Config]\n";
    for (const ConfigLine& l : lines) {
        text += l.key + "=" + l.value + "\n";
    }
    // Keys and values are joined by "=" with no escaping, so a value holding "=" or a newline
    // changes how the file reads.
    return Bytes(text.begin(), text.end());
}

Bytes BuildAddressFile(const std::string& hostAndPort)
{
    // The whole file is one "connect" line naming the host and port given.
    const std::string text = "connect " + hostAndPort + "\n";
    return Bytes(text.begin(), text.end());
}

Bytes BuildListingConfigFile(const std::string& master, const std::vector<std::string>& lanHosts)
{
    // The file starts with a fixed comment and the master line, then adds one "lan" line per host
    // in order.
    std::string text = "# the listing client's master server and LAN hosts\nmaster " + master + "\n";
    for (const std::string& h : lanHosts) {
        text += "lan " + h + "\n";
    }
    return Bytes(text.begin(), text.end());
}

Bytes SampleHostConfig()
{
    // These settings go through BuildHostConfigFile in this order under a single [Config] section.
    return BuildHostConfigFile({{"HostName", "Sample Vull Match"},
                                {"HostPort", "12888"},
                                {"ServerPort", "12800"},
                                {"GameType", "Vull Match"},
                                {"Password", "(none)"},
                                {"LevelSet", "Ombrivale"},
                                {"Levels", "0 1"},
                                {"MaxPlayers", "4"},
                                {"FragLimit", "3"},
                                {"TimeLimit", "5"},
                                {"NotifyGameSpy", "TRUE"}});
}

Bytes SampleListingConfig()
{
    // The one LAN host uses port 12888, the HostPort that SampleHostConfig writes.
    return BuildListingConfigFile("127.0.0.1:27900", {"127.0.0.1:12888"});
}

}  // namespace datagen
