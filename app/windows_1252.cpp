#include "app/windows_1252.h"

#include <QStringDecoder>

#include "import/text_encoding.h"

namespace korvel::app {
namespace {

char16_t CharacterOf(unsigned char byte)
{
    if (byte < 0x80 || byte > 0x9F)
        return char16_t{byte};
    return static_cast<char16_t>(kWindows1252From80To9F[byte - 0x80]);  // all in the Basic Multilingual Plane
}

char ByteOf(char16_t character)
{
    const int byte = Windows1252Byte(character);
    return byte < 0 ? '?' : static_cast<char>(byte);
}

}  // namespace

QString FromWindows1252(std::string_view bytes)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(CharacterOf(static_cast<unsigned char>(byte)));
    return text;
}

std::string ToWindows1252(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar character : text)
        bytes.push_back(ByteOf(character.unicode()));
    return bytes;
}

QString MessageText(std::string_view message)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(QByteArrayView(message.data(), static_cast<qsizetype>(message.size())));
    return utf8.hasError() ? FromWindows1252(message) : decoded;
}

}  // namespace korvel::app
