// mirelda --import and --export without a window: one line, the exit status, the saved file
// changed only by an import that took something.

#include "MireldaCommandLine.h"
#include "TestSupport.h"
#include "XvfbSession.h"

#include <gtest/gtest.h>

#include <string>

using namespace mirelda::test;

namespace {

class CalendarFileTest : public ::testing::Test {
protected:
    TemporaryDirectory scratch;
    std::string saved = scratch.file("data") + "/mirelda/SavedEvents.plist";

    CommandResult mirelda(const std::vector<std::string>& arguments)
    {
        // Standard error too: a refusal's line goes there.
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", binaryDir() + "/mirelda"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runCommand(argv, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                                 {"XDG_DATA_HOME", scratch.file("data")}, {"HOME", scratch.path()}, {"TZ", "UTC"}});
    }

    static std::string fixture(const std::string& name)
    {
        return std::string(MIRELDA_SOURCE_DIR) + "/tests/Model/icalendar/" + name;
    }

    static std::size_t count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(CalendarFileTest, ExportAndImportRunWithoutAWindowAndSayWhatTheyDid)
{
    // The first run has the samples, and exports them.
    std::string out = scratch.file("out.ics");
    auto exported = mirelda({"--export", out});
    EXPECT_EQ(exported.exitCode, 0) << exported.output;
    EXPECT_NE(exported.output.find("Exported 13 to-dos to " + out + "\n"), std::string::npos) << exported.output;
    EXPECT_EQ(count(readFile(out), "BEGIN:VTODO\r\n"), 13u);

    auto imported = mirelda({"--import", fixture("rfc5545-todos.ics")});
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_NE(imported.output.find("Imported 2 to-dos from " + fixture("rfc5545-todos.ics") +
                                   ": 2 new, 0 updated, 0 unchanged\n"),
              std::string::npos)
        << imported.output;
    std::string afterImport = readFile(saved);
    EXPECT_NE(afterImport.find("20070313T123432Z-456553@example.com"), std::string::npos);
    EXPECT_NE(afterImport.find("CLASS:CONFIDENTIAL"), std::string::npos) << "the kept properties are saved";

    // Again: nothing changes, and the saved file is not even rewritten.
    auto again = mirelda({"--import", fixture("rfc5545-todos.ics")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.output.find("0 new, 0 updated, 2 unchanged"), std::string::npos) << again.output;
    EXPECT_EQ(readFile(saved), afterImport);

    // A relative path is the working folder's; the export holds the imported to-dos with their
    // peer's properties.
    auto second = mirelda({"--export=" + scratch.file("second.ics")});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    std::string text = readFile(scratch.file("second.ics"));
    EXPECT_EQ(count(text, "BEGIN:VTODO\r\n"), 15u);
    EXPECT_NE(text.find("UID:20070514T103211Z-123404@example.com\r\n"), std::string::npos);
    EXPECT_NE(text.find("DUE;VALUE=DATE:20070501\r\n"), std::string::npos);
}

TEST_F(CalendarFileTest, RefusalsChangeNothingAndExitWithStatusOne)
{
    ASSERT_EQ(mirelda({"--import", fixture("time-zones.ics")}).exitCode, 0);
    std::string before = readFile(saved);
    ASSERT_FALSE(before.empty());
    writeFile(scratch.file("notes.ics"), "Buy milk\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    } cases[] = {
        {{"--import", scratch.file("notes.ics")}, 1, "notes.ics is not an iCalendar file; nothing was imported"},
        {{"--import", scratch.file("missing.ics")}, 1, "could not be opened (No such file or directory)"},
        {{"--export", scratch.file("no-such-folder/out.ics")}, 1, "Nothing was exported to "},
        {{"--import"}, 2, "--import needs a file"},
        {{"--import", "a.ics", "b.ics"}, 2, "take one file"},
        {{"--frobnicate"}, 2, "mirelda: unknown option --frobnicate\nUsage: mirelda [FILE.ics...]\nTry 'mirelda --help'"},
        {{"-x", "a.ics"}, 2, "mirelda: unknown option -x\nUsage: mirelda [FILE.ics...]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        auto result = mirelda(c.arguments);
        EXPECT_EQ(result.exitCode, c.status) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        EXPECT_EQ(readFile(saved), before) << "a refused command rewrote the saved events";
        if (c.status == 2) {
            EXPECT_EQ(result.output.find("--export FILE.ics  write"), std::string::npos) << "only the first line";
        }
    }
    auto help = mirelda({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("mirelda --import FILE.ics"), std::string::npos);
    EXPECT_NE(help.output.find("--version"), std::string::npos);
    for (const char* option : {"--version", "-V"}) {
        auto version = mirelda({option});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.output, MireldaCommandLine::versionLine());
        EXPECT_TRUE(version.output.starts_with("Mirelda 0.")) << version.output;
    }

    // Saved events that cannot be read are neither exported nor imported into.
    writeFile(saved, "not a property list");
    auto exported = mirelda({"--export", scratch.file("out.ics")});
    EXPECT_EQ(exported.exitCode, 1) << exported.output;
    EXPECT_NE(exported.output.find("could not be read"), std::string::npos) << exported.output;
    EXPECT_FALSE(fileExists(scratch.file("out.ics")));
    auto imported = mirelda({"--import", fixture("rfc5545-todos.ics")});
    EXPECT_EQ(imported.exitCode, 1) << imported.output;
    EXPECT_EQ(readFile(saved), "not a property list");
}

TEST_F(CalendarFileTest, TheCommandLineAnswersInTheUsersLanguage)
{
    struct Case {
        const char* language;
        std::string refusal;     // of an unknown option: what is wrong, the usage's first line, where the rest is
        std::string exported;    // the export's line, around the file's path
        std::string exportedTo;
        const char* notImported; // the end of a refused import's line
    };
    const std::vector<Case> cases = {
        {"de", "mirelda: unbekannte Option --frobnicate\nAufruf: mirelda [DATEI.ics …]\nMehr mit „mirelda --help“.\n",
         "13 Aufgaben nach ", " exportiert\n", "; nichts wurde importiert\n"},
        {"es", "mirelda: opción desconocida --frobnicate\nUso: mirelda [ARCHIVO.ics...]\nPruebe «mirelda --help» para más información.\n",
         "13 tareas exportadas a ", "\n", "; no se importó nada\n"},
        {"fr", "mirelda: option inconnue --frobnicate\nUtilisation : mirelda [FICHIER.ics…]\nEssayez « mirelda --help » pour en savoir plus.\n",
         "13 tâches exportées vers ", "\n", " ; rien n’a été importé\n"},
        {"he", "mirelda: אפשרות לא ידועה --frobnicate\nשימוש: mirelda [FILE.ics...]\nלפרטים נוספים: \u200f'mirelda --help'.\n",
         "יוצאו 13 משימות אל ", "\n", "; דבר לא יובא\n"},
        {"ja", "mirelda: 不明なオプション --frobnicate\n使い方: mirelda [ファイル.ics...]\n詳しくは 'mirelda --help' を実行してください。\n",
         "13 件の ToDo を ", " に書き出しました\n", "。何も取り込まれませんでした\n"},
    };
    std::string out = scratch.file("out.ics");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ScopedEnvironment chosen("LANGUAGE", std::string(c.language));
        auto refused = mirelda({"--frobnicate"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.output, c.refusal);
        auto help = mirelda({"--help"});
        EXPECT_EQ(help.exitCode, 0);
        std::size_t usageBegins = c.refusal.find('\n') + 1;
        std::string usageLine = c.refusal.substr(usageBegins, c.refusal.find('\n', usageBegins) + 1 - usageBegins);
        EXPECT_TRUE(help.output.starts_with(usageLine)) << help.output;
        EXPECT_EQ(help.output.find("Without options"), std::string::npos) << help.output;
        EXPECT_NE(help.output.find("--remove-account"), std::string::npos) << help.output;
        auto exported = mirelda({"--export", out});
        EXPECT_EQ(exported.exitCode, 0) << exported.output;
        EXPECT_EQ(exported.output, c.exported + out + c.exportedTo);
        auto notImported = mirelda({"--import", scratch.file("missing.ics")});
        EXPECT_EQ(notImported.exitCode, 1);
        EXPECT_TRUE(notImported.output.ends_with(c.notImported)) << notImported.output;
    }
}
