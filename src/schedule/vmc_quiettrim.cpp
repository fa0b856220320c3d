#include "vmc_quiettrim.h"

#include <malloc.h>

namespace vmc {
namespace {

// Long enough that the runs of one batch and their saves lie within it, short enough that the daemon
// gives the memory back between two minutes' batches.
constexpr int QuietMSecs = 1000;
// Blocks from this size on, such as a large job file's document and its copies, are mapped apart and go
// back to the system when freed. glibc would otherwise raise this bound to the largest block freed so far
// and put the next documents into the heap, where they leave holes that no trim can give back.
constexpr int MapApartBytes = 128 * 1024;

} // namespace

TQuietTrim::TQuietTrim(QObject* parent) : QObject(parent) {
    ::mallopt(M_MMAP_THRESHOLD, MapApartBytes);
    FQuiet.setSingleShot(true);
    FQuiet.setInterval(QuietMSecs);
    connect(&FQuiet, &QTimer::timeout, this, [] { ::malloc_trim(0); });
}

void TQuietTrim::Busy() {
    FQuiet.start();
}

} // namespace vmc
