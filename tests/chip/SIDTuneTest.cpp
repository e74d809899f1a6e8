/*
 * Builds PSID and RSID files from a table of header fields and checks what SIDTune::fromFile reads
 * from them or refuses. sidFile turns a SidHeader into bytes, facts gives the tune expected for
 * the default texts, and the two are compared as whole values. The refusal test expects an Invalid
 * with one fixed text, and further tests cover the text fields and the names of the chip models.
 * Most rows change just the fields they are about and leave the rest at defaults that form a
 * readable tune.
 */
#include "chip/SIDTune.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace quillo {

// Stands in the namespace of SIDTune, outside sidtune_test, because GoogleTest looks it up by the
// argument's type. The model is optional and is read only when present.
void PrintTo(const SIDTune &tune, std::ostream *os)
{
    *os << (tune.isRSID ? "RSID" : "PSID") << " v" << tune.version << " \""
        << tune.name.toStdString() << "\" \"" << tune.author.toStdString() << "\" \""
        << tune.released.toStdString() << "\" songs " << tune.songs << " start " << tune.startSong
        << " model " << (tune.model ? rawValue(*tune.model).toStdString() : "none") << " chips "
        << tune.chips;
}

namespace sidtune_test {

using Model = SIDTune::Model;

// The header fields a test sets; the data follows the header of the version's size.
struct SidHeader {
    // Designated initializers have to name fields in the order declared here, so moving a field
    // can stop the tables below from compiling.
    const char *magic = "PSID";
    int version = 2;
    int dataOffset = 0; // 0: the one of the version
    // With 0 the address comes from the first two bytes of the data, low byte first, and the
    // program starts after them.
    int loadAddress = 0x1000;
    int songs = 1;
    int startSong = 1;
    QByteArray name = "Name";
    QByteArray author = "Author";
    QByteArray released = "1988 Label";
    // Bits 4 and 5 give the model: 0x10 the 6581, 0x20 the 8580, and neither or both no model.
    // sidFile stores one byte of this.
    int flags = 0;
    // From version 3 on, an even value from 0x42 up counts as a second chip; odd or lower values
    // are ignored.
    int secondSID = 0;
    // Read from version 4 on, and counted only when the second address is valid too.
    int thirdSID = 0;
    QByteArray data = QByteArray(16, '\x60');
};

QByteArray sidFile(const SidHeader &h)
{
    // Version 1 has the short header. The invalid versions 0 and 5 get the long one, so they are
    // refused for their number and not for a mismatched data offset.
    QByteArray out(h.version == 1 ? 118 : 124, '\0');
    // Header numbers are big-endian, unlike a load address embedded in the data.
    const auto put16 = [&out](int at, int value) {
        out[at] = char(value >> 8);
        out[at + 1] = char(value);
    };
    // A plain 0 could also be taken as a null pointer, which makes the call ambiguous with the
    // overload that replaces one text by another; the cast picks the position.
    out.replace(qsizetype(0), 4, h.magic, 4);
    put16(4, h.version);
    put16(6, h.dataOffset ? h.dataOffset : out.size());
    put16(8, h.loadAddress);
    put16(14, h.songs);
    put16(16, h.startSong);
    // The text fields take 32 bytes and follow each other at 22, 54 and 86. A longer text would
    // run into the next field, and a shorter one is ended by the zeros already there.
    out.replace(22, h.name.size(), h.name);
    out.replace(54, h.author.size(), h.author);
    out.replace(86, h.released.size(), h.released);
    // Written for versions that ignore these bytes too, which lets a row check that version 2
    // passes over a chip address.
    if (out.size() == 124) {
        out[119] = char(h.flags);
        out[122] = char(h.secondSID);
        out[123] = char(h.thirdSID);
    }
    return out + h.data;
}

// The facts of a tune with the builder's texts.
SIDTune facts(bool rsid, int version, int songs, int startSong, std::optional<Model> model,
              int chips)
{
    // Filled by position, so the order has to match the members of SIDTune. Swapped neighbours of
    // one type, such as songs and startSong, would still compile.
    return {rsid,
            version,
            QStringLiteral("Name"),
            QStringLiteral("Author"),
            QStringLiteral("1988 Label"),
            songs,
            startSong,
            model,
            chips};
}

TEST(SIDTuneTest, ReadsTheFactsOfEachHeaderVersion)
{
    // In the second version 1 row the data lies where version 2 has its flags and chip addresses:
    // byte 119 is 0x10 and bytes 122 and 123 are 0x42. Reading them as header fields would report
    // a 6581, yet no model and one chip are expected. A start song outside 1 to the number of
    // songs becomes 1.
    const struct {
        const char *name;
        SidHeader header;
        SIDTune expected;
    } cases[] = {
        {"smallest: version 1, 120 bytes",
         {.version = 1, .data = QByteArray("\x01\x02")},
         facts(false, 1, 1, 1, std::nullopt, 1)},
        {"version 1 has no flags or chip addresses",
         {.version = 1, .data = QByteArray("\x60\x10\x60\x60\x42\x42")},
         facts(false, 1, 1, 1, std::nullopt, 1)},
        {"RSID, 6581", {.magic = "RSID", .flags = 0x10}, facts(true, 2, 1, 1, Model::mos6581, 1)},
        {"8580; other flag bits and version 2's chip address ignored",
         {.flags = 0xEF, .secondSID = 0x42},
         facts(false, 2, 1, 1, Model::mos8580, 1)},
        {"both models", {.flags = 0x30}, facts(false, 2, 1, 1, std::nullopt, 1)},
        {"version 3, second chip; third address ignored",
         {.version = 3, .flags = 0x20, .secondSID = 0x42, .thirdSID = 0x50},
         facts(false, 3, 1, 1, Model::mos8580, 2)},
        {"version 3, odd second address",
         {.version = 3, .secondSID = 0x43},
         facts(false, 3, 1, 1, std::nullopt, 1)},
        {"version 3, even address below 0x42",
         {.version = 3, .secondSID = 0x40},
         facts(false, 3, 1, 1, std::nullopt, 1)},
        {"version 4, third only without second",
         {.version = 4, .thirdSID = 0x42},
         facts(false, 4, 1, 1, std::nullopt, 1)},
        {"version 4, odd third",
         {.version = 4, .secondSID = 0x42, .thirdSID = 0xD5},
         facts(false, 4, 1, 1, std::nullopt, 2)},
        {"version 4, three chips",
         {.version = 4, .secondSID = 0x42, .thirdSID = 0x50},
         facts(false, 4, 1, 1, std::nullopt, 3)},
        {"version 4, top addresses",
         {.version = 4, .secondSID = 0xFE, .thirdSID = 0xFE},
         facts(false, 4, 1, 1, std::nullopt, 3)},
        {"start song kept", {.songs = 3, .startSong = 3}, facts(false, 2, 3, 3, std::nullopt, 1)},
        {"start song 0", {.songs = 3, .startSong = 0}, facts(false, 2, 3, 1, std::nullopt, 1)},
        {"start song past the songs",
         {.songs = 3, .startSong = 5},
         facts(false, 2, 3, 1, std::nullopt, 1)},
        {"256 songs", {.songs = 256, .startSong = 256}, facts(false, 2, 256, 256, std::nullopt, 1)},
        {"load address in the data",
         {.loadAddress = 0, .data = QByteArray("\x00\x10\x60", 3)},
         facts(false, 2, 1, 1, std::nullopt, 1)},
        {"data up to the top of memory",
         {.loadAddress = 0xFFFE, .data = QByteArray("\x60\x60")},
         facts(false, 2, 1, 1, std::nullopt, 1)},
        {"largest file: 64 KiB from address 0",
         {.loadAddress = 0, .data = QByteArray(2, '\0') + QByteArray(65536, '\x60')},
         facts(false, 2, 1, 1, std::nullopt, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SIDTune::fromFile(sidFile(c.header)), c.expected);
    }
    // Ties the size limit to the largest tune: 124 header bytes, 2 for the load address and 65,536
    // of data make 65,662.
    EXPECT_EQ(
        sidFile({.loadAddress = 0, .data = QByteArray(2, '\0') + QByteArray(65536, '\x60')}).size(),
        SIDTune::kMaximumFileSize);
}

TEST(SIDTuneTest, RefusesWhatIsNotAReadableTune)
{
    // This file is itself readable; the second row adds one byte to it and so goes past the limit.
    const QByteArray largest =
        sidFile({.loadAddress = 0, .data = QByteArray(2, '\0') + QByteArray(65536, '\x60')});
    // Data has to end at or below 0x10000: 16 bytes from 0xFFF0 would just fit, and the row's 17
    // don't. An embedded address uses up two bytes, so data of "\x00\x10" leaves nothing to load.
    const struct {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"119 bytes", sidFile({.version = 1, .data = QByteArray("\x01")})},
        {"65,663 bytes", largest + '\x60'},
        {"other magic", sidFile({.magic = "PSIX"})},
        {"lower-case magic", sidFile({.magic = "psid"})},
        {"version 0", sidFile({.version = 0})},
        {"version 5", sidFile({.version = 5})},
        {"version 2 with the data offset of version 1", sidFile({.dataOffset = 118})},
        {"version 1 with the data offset of version 2",
         sidFile({.version = 1, .dataOffset = 124, .data = QByteArray(16, '\x60')})},
        {"shorter than the data offset + 2", sidFile({.data = QByteArray("\x60")})},
        {"no songs", sidFile({.songs = 0})},
        {"257 songs", sidFile({.songs = 257})},
        {"load address from the data leaves none",
         sidFile({.loadAddress = 0, .data = QByteArray("\x00\x10", 2)})},
        {"load address 0xFFFF", sidFile({.loadAddress = 0xFFFF, .data = QByteArray("\x60\x60")})},
        {"data past the top of memory",
         sidFile({.loadAddress = 0xFFF0, .data = QByteArray(17, '\x60')})},
        {"embedded load address pushes data past the top",
         sidFile({.loadAddress = 0, .data = QByteArray("\xff\xff\x60\x60")})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const SIDTune tune = SIDTune::fromFile(c.file);
            // PrintToString goes through the PrintTo above, so a file read by mistake shows its
            // facts.
            ADD_FAILURE() << "read as " << testing::PrintToString(tune);
        } catch (const SIDTune::Invalid &invalid) {
            EXPECT_EQ(invalid.text(), QStringLiteral("NOT A SID TUNE QUILLO CAN READ"));
        }
    }
}

TEST(SIDTuneTest, DecodesTextFieldsInCodePage1252AndTrimsSpaces)
{
    // Code page 1252 differs from Latin-1 at 0x80 to 0x9F: 0x80 is the euro sign there, and 0x81
    // has no character, which empties the whole field. Trimming leaves line breaks alone, so
    // "\r\n" stays at the end once the space behind it is gone.
    const struct {
        const char *name;
        // A hex escape takes in the hex digits that follow it, which is why "\xdc" and "ber" are
        // separate literals.
        QByteArray field;
        QString expected;
    } cases[] = {
        {"32 bytes without a zero", QByteArray(32, 'A'), QString(32, u'A')},
        {"bytes after the zero ignored", QByteArray("Abc\0garbage", 11), QStringLiteral("Abc")},
        {"empty", QByteArray(), QString()},
        {"euro sign, not a control", QByteArray("\x80 5"), QStringLiteral("\u20AC 5")},
        {"Latin-1 letters",
         QByteArray("Caf\xe9 \xdc"
                    "ber"),
         QStringLiteral("Caf\u00E9 \u00DCber")},
        {"other code page letters", QByteArray("\x8a\x9f\x99"),
         QStringLiteral("\u0160\u0178\u2122")},
        {"spaces, tabs and no-break spaces trimmed", QByteArray(" \t\xa0Name\xa0 \t"),
         QStringLiteral("Name")},
        {"line breaks kept", QByteArray(" Two\nlines\r\n "), QStringLiteral("Two\nlines\r\n")},
        {"inner spaces kept", QByteArray("A  \xa0 B"), QStringLiteral("A  \u00A0 B")},
        {"undefined byte empties the field", QByteArray("Tune \x81"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes go into three fields, which have to follow the same decoding rules.
        const SIDTune tune =
            SIDTune::fromFile(sidFile({.name = c.field, .author = c.field, .released = c.field}));
        EXPECT_EQ(tune.name, c.expected);
        EXPECT_EQ(tune.author, c.expected);
        EXPECT_EQ(tune.released, c.expected);
    }
    // Three full fields side by side, with no zero between them, show that reading stops after 32
    // bytes and that no two fields are mixed up.
    const SIDTune apart = SIDTune::fromFile(sidFile({.name = QByteArray(32, 'N'),
                                                     .author = QByteArray(32, 'A'),
                                                     .released = QByteArray(32, 'R')}));
    EXPECT_EQ(apart.name, QString(32, u'N'));
    EXPECT_EQ(apart.author, QString(32, u'A'));
    EXPECT_EQ(apart.released, QString(32, u'R'));
}

TEST(SIDTuneTest, ModelRawValuesRoundTripAndNothingElseParses)
{
    for (Model model : {Model::mos6581, Model::mos8580})
        EXPECT_EQ(sidModelFromRawValue(rawValue(model)), model);
    // The round trip would hold for other spellings as well, so one name is pinned as text.
    EXPECT_EQ(rawValue(Model::mos8580), QStringLiteral("mos8580"));
    // Parsing is exact: case, a trailing space or a missing prefix each give no model.
    for (const char *other : {"", "6581", "MOS6581", "mos6581 ", "mos8581"})
        EXPECT_EQ(sidModelFromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
}

} // namespace sidtune_test
} // namespace quillo
