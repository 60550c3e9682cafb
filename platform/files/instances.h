// Which copy of a program this is, among the copies the same user runs at this moment: the
// lowest number that no running copy holds. Each number is a lock on a file of the user's
// private runtime directory, held until the process ends however it ends, so a copy that
// crashed gives its number back.
#pragma once

#include <QString>

namespace platform {

class InstanceSlot {
public:
    InstanceSlot() = default;
    InstanceSlot(int index, int fd) : index_(index), fd_(fd) {}
    InstanceSlot(InstanceSlot&& other) noexcept;
    InstanceSlot& operator=(InstanceSlot&& other) noexcept;
    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;
    ~InstanceSlot();  // gives the number back

    // 0 for the first copy. A copy that could take no number (no private directory, every
    // number taken) counts as the first.
    int Index() const { return index_; }
    bool Held() const { return fd_ >= 0; }

private:
    int index_ = 0;
    int fd_ = -1;
};

// How many copies get a number of their own.
inline constexpr int kMaxInstances = 16;

// The lowest free number of `program` in `directory` (the user's RuntimeDirectory, trusted.h,
// when empty). The directory must be the user's and private, named without a link; a slot's file is
// never followed through a link, and one that is not a plain file of the user's is passed over.
InstanceSlot TakeInstanceSlot(const QString& program, const QString& directory = QString());

// True while a copy of `program` holds a number in `directory` (as TakeInstanceSlot finds it).
// Asking takes no number and makes no file.
bool InstanceRunning(const QString& program, const QString& directory = QString());

}  // namespace platform
