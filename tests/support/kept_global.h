// kept_global.h -- keeps a copy of a global and puts it back when the keeper goes, however the test
// ends (a failed assertion's early return included): a test that points a global at its own
// records or changes a flag or setting leaves the next test, in whatever order they run, the
// global as it found it, never a pointer into its own stack or a flag it set.
#pragma once

template <typename T>
class KeptGlobal {
public:
    explicit KeptGlobal(T& global) : global_(global), kept_(global) {}
    ~KeptGlobal() { global_ = kept_; }
    KeptGlobal(const KeptGlobal&) = delete;
    KeptGlobal& operator=(const KeptGlobal&) = delete;

private:
    T& global_;
    T kept_;
};
