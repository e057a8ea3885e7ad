// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenFolder.h"
#include "PlistFile.h"
#include "PlistReader.h"
#include "PlistWriter.h"
#include "TempTree.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

using testing_support::plistAsJson;
using testing_support::writePlistFile;
using testing_support::TempTree;

// Makes the small dictionary most of these tests use as an element. The expected texts list
// identifier before t, which is the order of the two appends here, so swapping them may change
// every document compared below.
PlistValue track(std::uint64_t identifier, std::string title)
{
    PlistValue entry = PlistValue::dictionary();
    entry.append("identifier", identifier);
    entry.append("t", std::move(title));
    return entry;
}

// One array holds each shape of element once: a string, an empty array, an empty dictionary and a
// filled one. The empty containers collapse to a single self-closed tag, while the filled
// dictionary indents its keys one tab deeper than itself. The outermost array stands at the
// margin, so its elements begin at one tab.
TEST(PlistWriter, DocumentHasApplesHeaderAndLayout)
{
    PlistValue::Array list;
    list.emplace_back("passed volumes");
    list.emplace_back(PlistValue::Array{});
    list.emplace_back(PlistValue::dictionary());
    list.push_back(track(7, "A&B"));
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<array>\n"
        "\t<string>passed volumes</string>\n"
        "\t<array/>\n"
        "\t<dict/>\n"
        "\t<dict>\n"
        "\t\t<key>identifier</key>\n"
        "\t\t<integer>7</integer>\n"
        "\t\t<key>t</key>\n"
        "\t\t<string>A&amp;B</string>\n"
        "\t</dict>\n"
        "</array>\n"
        "</plist>\n";
    EXPECT_EQ(PlistWriter::document(PlistValue(std::move(list))), expected);
}

// The two texts are std::string and not C strings because one case holds a zero byte, which would
// end a C string early and hide what follows it.
struct EscapeCase {
    const char* name;
    std::string input;
    std::string written;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EscapeCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const EscapeCase& escape, std::ostream* out) { *out << escape.name; }

// The result becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores and no duplicates. New cases need names that keep to this.
std::string caseName(const ::testing::TestParamInfo<EscapeCase>& param) { return param.param.name; }

class PlistEscaping : public ::testing::TestWithParam<EscapeCase> {};

// The string starts empty, so the comparison covers exactly what one call appends.
TEST_P(PlistEscaping, WritesTextXmlCanCarry)
{
    std::string out;
    PlistWriter::appendEscaped(out, GetParam().input);
    EXPECT_EQ(out, GetParam().written);
}

// The UTF-8 bytes of U+FFFD, the replacement character, which is what the writer puts in place of
// input that XML text can't hold.
const std::string fffd = "\xEF\xBF\xBD";

// A carriage return is written as a character reference because an XML parser turns a raw one into
// a line feed, while tab and line feed pass as they are. Quotes need no escape in element text.
// Stray, overlong and truncated bytes each give one replacement, so C0 AF gives two, but a
// surrogate encoded in three bytes, ED A0 80, gives one for all three.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlistEscaping,
    ::testing::Values(EscapeCase{"markup", "<a> & \"b\" 'c'", "&lt;a&gt; &amp; \"b\" 'c'"},
                      EscapeCase{"whitespace", "a\tb\nc\rd", "a\tb\nc&#13;d"},
                      EscapeCase{"controls", std::string("a\x01\x1F", 3) + std::string(1, '\0'), "a" + fffd + fffd + fffd},
                      EscapeCase{"nonAscii", "Caf\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xB5", "Caf\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xB5"},
                      EscapeCase{"loneSurrogate", "a\xED\xA0\x80z", "a" + fffd + "z"},
                      EscapeCase{"nonCharacters", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
                      EscapeCase{"badBytes", "\xFF\xC3", fffd + fffd},
                      EscapeCase{"overlong", "\xC0\xAF", fffd + fffd},
                      EscapeCase{"truncatedSequence", "\xE2\x99", fffd + fffd}),
    caseName);

// Judges the file by what a parser reads from it and not by its text, so an escape that looks
// right but loads as another value fails here.
TEST(PlistWriter, EveryFileLoadsInPlistlibWithEqualValues)
{
    TempTree tree;
    PlistValue::Array songs;
    // The carriage return before the line feed is the telling part: written raw, the pair would be
    // read back as a lone line feed, and the expected \r would be missing.
    songs.push_back(track(1, "Caf\xC3\xA9 <Live> & \"more\"\r\nline\ttab"));
    // The length 5 keeps b, a, d, 01 and ED and drops A0 80, so ED is a sequence cut short by the
    // text after it. 01 and ED give one replacement each, hence two before "end". That word is a
    // literal of its own because its e is a hex digit and would be read into the escape before it.
    songs.push_back(track(4294967295U, std::string("bad\x01\xED\xA0\x80", 5) + "end"));
    songs.push_back(track(0, ""));
    PlistValue playlist = PlistValue::dictionary();
    playlist.append("name", "Mix \xF0\x9F\x8E\xB5");
    // The same number stands twice, and both must come back: an array keeps duplicates and their
    // order.
    playlist.append("songs", PlistValue::Array{PlistValue(std::uint64_t{1}), PlistValue(std::uint64_t{1})});
    songs.push_back(std::move(playlist));
    const std::string path = tree / "Songs";
    ASSERT_TRUE(writePlistFile(PlistValue(std::move(songs)), path).ok());

    EXPECT_EQ(plistAsJson(path),
              "[{\"identifier\": 1, \"t\": \"Caf\\u00e9 <Live> & \\\"more\\\"\\r\\nline\\ttab\"}, "
              "{\"identifier\": 4294967295, \"t\": \"bad\\ufffd\\ufffdend\"}, "
              "{\"identifier\": 0, \"t\": \"\"}, "
              "{\"name\": \"Mix \\ud83c\\udfb5\", \"songs\": [1, 1]}]");
}

TEST(PlistWriter, LargeDocumentsArriveWholeAndFullDisksAreFailures)
{
    TempTree tree;
    PlistValue::Array songs;
    // An entry takes about 130 bytes once written, so 30000 of them come to nearly 4 MB, well over
    // the 2 MiB asserted below.
    for (std::uint64_t i = 0; i < 30000; ++i)
        songs.push_back(track(i, "Song number " + std::to_string(i) + " & more"));
    const PlistValue large(std::move(songs));
    const std::string path = tree / "Songs";
    ASSERT_TRUE(writePlistFile(large, path).ok());
    EXPECT_GT(tree.read("Songs").size(), 2U << 20) << "the document must span several buffers";
    // The file and the string come from two ways of writing, and they must agree byte for byte.
    EXPECT_EQ(tree.read("Songs"), PlistWriter::document(large));
    const std::string json = plistAsJson(path);
    // The closing bracket belongs to the searched text, so the match also proves that this track
    // is the last one and that the tail of the file was not lost.
    EXPECT_NE(json.find("{\"identifier\": 29999, \"t\": \"Song number 29999 & more\"}]"), std::string::npos);

    // The null pointer stands for the small document, which is built inside the loop. Every write
    // to /dev/full fails with ENOSPC, so the large document meets the error with much still to
    // write, and the small one, a few lines long, must report it just the same.
    for (const PlistValue* value : {&large, static_cast<const PlistValue*>(nullptr)}) {
        const UniqueFd full(::open("/dev/full", O_WRONLY));
        if (!full.valid())
            GTEST_SKIP() << "no /dev/full";
        const PlistValue small(PlistValue::Array{PlistValue("one")});
        const Status status = PlistWriter::writeToDescriptor(value != nullptr ? *value : small, full.get(), "/dev/full");
        EXPECT_EQ(status.code(), ENOSPC);
    }
}

TEST(PlistWriter, AtomicWriteReplacesWholeAndFailedWriteKeepsOldFile)
{
    TempTree tree;
    const std::string path = tree / "DebugList";
    ASSERT_TRUE(writePlistFile(PlistValue(PlistValue::Array{PlistValue("one")}), path).ok());
    ASSERT_TRUE(writePlistFile(PlistValue(PlistValue::Array{PlistValue("two")}), path).ok());
    EXPECT_EQ(plistAsJson(path), "[\"two\"]");
    // The bytes of the second write, kept to show that the failed write below changes nothing.
    const std::string before = tree.read("DebugList");

    Status status;
    const auto folder = OpenFolder::open(tree.path(), status);
    ASSERT_TRUE(folder);
    // The callback leaves four bytes in the descriptor it is given and then reports a failure. Its
    // code must come back unchanged, the old file must keep its bytes, and the folder must list no
    // other name, so the half-written file is gone.
    const Status failed = folder->writeAtomically("DebugList", [](int fd) {
        EXPECT_EQ(::write(fd, "half", 4), 4);
        return Status::failure("write", "DebugList", ENOSPC);
    });
    EXPECT_EQ(failed.code(), ENOSPC);
    EXPECT_EQ(tree.read("DebugList"), before);
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"DebugList"}));

    // A folder can't be replaced by a file, so this write fails at the target itself. The listing
    // after it shows that no temporary stays behind on this path either.
    tree.write("Playlist/inside", "a folder stands where the file should go");
    EXPECT_FALSE(writePlistFile(PlistValue(PlistValue::Array{}), tree / "Playlist").ok());
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"DebugList", "Playlist"}));
    EXPECT_FALSE(writePlistFile(PlistValue(PlistValue::Array{}), tree / "missing/x").ok());
}

// Takes the document of the whole array as the measure and compares four other ways with it:
// elements streamed to a string and to a descriptor, and elements already turned into text, again
// to both.
TEST(PlistWriter, ArrayStreamedElementByElementIsTheDocumentOfTheWholeArray)
{
    PlistValue::Array many;
    for (std::uint64_t i = 0; i < 30000; ++i)
        many.push_back(track(i, "Song number " + std::to_string(i) + " & more"));
    PlistValue nested = PlistValue::dictionary();
    nested.append("songs", PlistValue::Array{PlistValue(std::uint64_t{7}), PlistValue(PlistValue::Array{})});
    const struct {
        const char* name;
        PlistValue::Array elements;
    } cases[] = {
        {"no element", {}},
        {"one string", {PlistValue("one")}},
        {"nested arrays and an empty dictionary", {nested, PlistValue::dictionary(), PlistValue(std::uint64_t{0})}},
        {"elements that fill several buffers", many},
        {"one element larger than a buffer", {PlistValue("small"), PlistValue(std::string(300000, '&')), PlistValue("after")}},
    };
    TempTree tree;
    for (const auto& c : cases) {
        // Runs once for the string and once for the descriptor, so it must start from the first
        // element each time and use nothing up.
        const auto produce = [&](const std::function<void(const PlistValue&)>& append) {
            for (const PlistValue& element : c.elements)
                append(element);
        };
        const std::string whole = PlistWriter::document(PlistValue(c.elements));
        EXPECT_EQ(PlistWriter::arrayDocument(produce), whole) << c.name;
        // The name is used again for each case, and the 4 MB document comes before a shorter one
        // of about 1.5 MB. Without O_TRUNC the tail of the longer would remain in the file.
        UniqueFd fd(::open((tree / "streamed").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd.valid());
        EXPECT_TRUE(PlistWriter::writeArrayToDescriptor(produce, fd.get(), "streamed").ok()) << c.name;
        fd.reset();
        EXPECT_EQ(tree.read("streamed"), whole) << c.name;

        // The same elements written out beforehand, in runs of one, of a few, and all in one (a
        // run long enough to be handed on whole), with empty runs between.
        for (const std::size_t perRun : {std::size_t{1}, std::size_t{3}, c.elements.size()}) {
            // The consumer takes its text by non-const reference and may change it, so each run
            // gets a string of its own.
            const auto produceText = [&](const std::function<void(std::string&)>& append) {
                std::string nothing;
                append(nothing);
                // For the case without elements the third run length is 0. The condition 0 < 0
                // fails at once, so the step of zero can't loop forever.
                for (std::size_t first = 0; first < c.elements.size(); first += perRun) {
                    // The end is held to the size of the list: with one element and runs of three,
                    // min(0 + 3, 1) gives 1 and not a position past the end.
                    const auto end = c.elements.begin() + static_cast<std::ptrdiff_t>(std::min(first + perRun, c.elements.size()));
                    // The string has held text before, and appendElements adds to what it finds,
                    // so without the clear the old words would land in the document.
                    std::string run = "left from before";
                    run.clear();
                    PlistWriter::appendElements(run, PlistValue::Array(c.elements.begin() + static_cast<std::ptrdiff_t>(first), end));
                    append(run);
                    append(nothing);
                }
            };
            EXPECT_EQ(PlistWriter::arrayTextDocument(produceText), whole) << c.name << ", runs of " << perRun;
            UniqueFd text(::open((tree / "text").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            ASSERT_TRUE(text.valid());
            EXPECT_TRUE(PlistWriter::writeArrayTextToDescriptor(produceText, text.get(), "text").ok()) << c.name;
            text.reset();
            EXPECT_EQ(tree.read("text"), whole) << c.name << ", runs of " << perRun;
        }
    }
}

// The elements arrive without header or array tags but already indented by one tab, which is what
// lets runs of them be joined into the body of an array.
TEST(PlistWriter, ElementsAreAppendedAfterWhatTheStringHolds)
{
    std::string out = "before\n";
    PlistWriter::appendElements(out, {track(1, "A<B"), PlistValue("x")});
    EXPECT_EQ(out, "before\n\t<dict>\n\t\t<key>identifier</key>\n\t\t<integer>1</integer>\n\t\t<key>t</key>\n"
                   "\t\t<string>A&lt;B</string>\n\t</dict>\n\t<string>x</string>\n");
}

TEST(PlistWriter, ElementLargerThanTheBufferIsWrittenWhole)
{
    std::string escaped;
    for (int i = 0; i < 300000; ++i)
        escaped += "&amp;";
    const std::string document = PlistWriter::arrayDocument([](const std::function<void(const PlistValue&)>& append) {
        append(PlistValue("small"));
        append(PlistValue(std::string(300000, '&')));
    });
    // Each ampersand grows to five bytes, so the second string takes 1,500,000. Comparing the end
    // from the array tag on shows that the small element still comes first and that nothing is cut
    // from the large one.
    EXPECT_TRUE(document.ends_with("<array>\n\t<string>small</string>\n\t<string>" + escaped + "</string>\n</array>\n</plist>\n"));
}

TEST(PlistWriter, FailureWhileElementsAreMadeReachesTheCaller)
{
    // Thrown after several buffers have gone to the writing thread, and before the first one.
    for (const std::uint64_t failAt : {0U, 20000U}) {
        TempTree tree;
        const UniqueFd fd(::open((tree / "streamed").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd.valid());
        const auto produce = [&](const std::function<void(const PlistValue&)>& append) {
            // The loop has no end of its own; only the exception stops it. With failAt 0 it is
            // thrown before the first element is handed over.
            for (std::uint64_t i = 0;; ++i) {
                if (i == failAt)
                    throw std::runtime_error("Bad File Format");
                append(track(i, "Song number " + std::to_string(i)));
            }
        };
        EXPECT_THROW(PlistWriter::writeArrayToDescriptor(produce, fd.get(), "streamed"), std::runtime_error) << failAt;
    }
}

} // namespace
} // namespace platform
