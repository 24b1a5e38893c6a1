// The paths the board answers for: its GPIO chips and spidev devices, missing
// ones among them, and the text files of the board played (/proc/cpuinfo, the
// device tree's model, spidev's bufsiz), which open as memory files.
#pragma once

namespace vkernel {

// What a path names on the board.
struct Node {
    enum class Kind { None, Chip, Spi, Missing, CpuInfo, DtModel, SpiBufsiz } kind = Kind::None;
    int number = 0;  // the SPI chip select
};

Node classify(const char* path);

// Whether the node is one of the board's text files.
bool text_node(Node::Kind kind);
// A new memory file holding a text node's text, read from its start, or -1.
int text_node_fd(Node::Kind kind, int flags);

}  // namespace vkernel
