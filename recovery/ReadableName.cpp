/*
 * Decodes the bytes as UTF-8, then replaces control characters one for one, so the text keeps its
 * length.
 */
#include "ReadableName.h"

namespace recovery {

QString readableName(const std::string& bytes)
{
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    for (QChar& c : text) {
        // A newline, 0x0A, becomes U+240A; DEL lies outside that run and has its own symbol.
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return text;
}

} // namespace recovery
