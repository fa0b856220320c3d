/*
 * Turns a run's output into a compressed byte array for storage and back, with an empty array
 * standing for no output in both directions.
 */
#include "vmc_outputpack.h"

#include <string>

namespace vmc {

QByteArray PackOutput(const TRunOutput& output) {
    if (output.Empty())
        return {};
    const std::string text = Serialized(output.Text());
    return qCompress(reinterpret_cast<const uchar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::optional<TOutputText> UnpackOutput(const QByteArray& packed) {
    if (packed.isEmpty())
        return TOutputText{};
    const QByteArray text = qUncompress(packed);
    // qUncompress returns an empty array for data it cannot decode.
    if (text.isEmpty())
        return std::nullopt;
    return ParseOutput(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

} // namespace vmc
