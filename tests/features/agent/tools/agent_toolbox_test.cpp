/*
 * Runs the agent's tools against a real temporary folder and compares the answer texts they give.
 * The fixture builds the toolbox on first use and plays the user through its callbacks: two flags
 * decide approvals, and proposals, asked commands, written paths and opened addresses are
 * recorded. A call goes in as a name and JSON bytes and comes back as a text with an error flag,
 * which is set for wrong or failed calls but not when the user refuses. whileAsked runs after a
 * proposal is made and before it is answered, so tests can change the folder in between.
 */
#include "core/wait_for.h"
#include "features/agent/tools/agent_toolbox.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

using Ai::ToolCall;

class AgentToolboxTest : public testing::Test
{
protected:
    // Bytes go in unchanged, so line ends and encodings are exactly those in the test; parent
    // folders are made first because QFile::open does not make them, and an existing file is
    // truncated. The ASSERT leaves only this helper when it fails, not the calling test.
    void write(const QString& path, const QByteArray& bytes)
    {
        const QString full = folder.filePath(path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // "<missing>" comes back for whatever cannot be opened for reading: an absent file, but also a
    // folder or a link without a target, and the tests below expect it in these cases.
    QByteArray contents(const QString& path)
    {
        QFile file(folder.filePath(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Created once per test, on the first call. The callbacks capture this, so allowCommands,
    // approveEdits and whileAsked are read at the moment of each question and may be changed
    // between calls.
    AgentToolbox& toolbox()
    {
        if (!_toolbox) {
            _toolbox = std::make_unique<AgentToolbox>(
                [this](QString command) -> QCoro::Task<bool> {
                    askedCommands << command;
                    co_return allowCommands;
                },
                [this](EditProposal proposal) -> QCoro::Task<bool> {
                    // Recorded before whileAsked and before the answer, so a rejected edit, or one
                    // overtaken by another change, is in the list too.
                    proposals.push_back(proposal);
                    if (whileAsked)
                        whileAsked();
                    co_return approveEdits;
                },
                [this](const FileWrite& write) { written << write.absolutePath; },
                [this](QString url) { opened << url; }, folder.path(), settings);
            _toolbox->setOutputDrain(std::chrono::milliseconds(200));
        }
        return *_toolbox;
    }

    ToolResult call(const QString& name, const QByteArray& arguments)
    {
        // Waits for the coroutine to finish, so the folder and the lists can be checked right
        // after. An exception thrown in the tool comes out here, which the EXPECT_THROW checks
        // need.
        return waitForTask(toolbox().run(ToolCall{"c1", name, QString::fromUtf8(arguments)}));
    }

    QTemporaryDir folder;
    AgentToolSettings settings;
    bool allowCommands = true;
    bool approveEdits = true;
    // Runs while an edit waits for approval, as the user's own changes would.
    std::function<void()> whileAsked;
    QStringList askedCommands;
    std::vector<EditProposal> proposals;
    QStringList written;
    QStringList opened;

private:
    // Declared last and so destroyed first, while the folder and the lists its callbacks use still
    // exist.
    std::unique_ptr<AgentToolbox> _toolbox;
};

TEST_F(AgentToolboxTest, DefinitionsAreTheSevenToolsInOrder)
{
    QStringList names;
    for (const Ai::ToolSpec& tool : AgentToolbox::definitions())
        names << tool.name;
    EXPECT_EQ(names, (QStringList{"list_files", "read_file", "search", "edit_file", "create_file",
                                  "run_command", "open_in_browser"}));
    // The numbers below follow the order just checked: 1 is read_file, 3 edit_file and 5
    // run_command. Comparing the dumped text fixes the order of the keys as well, for example type
    // before properties.
    const auto& tools = AgentToolbox::definitions();
    EXPECT_EQ(
        tools[0].parameters.dump(),
        R"({"type":"object","properties":{"path":{"type":"string","description":"Pasta relativa ao projeto. Padrão: raiz."},)"
        R"("recursive":{"type":"boolean","description":"Incluir subpastas. Padrão: false."}}})");
    EXPECT_EQ(tools[1].parameters["required"].dump(), R"(["path"])");
    EXPECT_EQ(tools[3].parameters["required"].dump(), R"(["path","old_text","new_text"])");
    EXPECT_EQ(
        tools[5].parameters.dump(),
        R"({"type":"object","properties":{"command":{"type":"string"},)"
        R"("timeout_seconds":{"type":"integer","description":"Padrão 120, máximo 300."}},"required":["command"]})");
}

TEST_F(AgentToolboxTest, ActivityDescribesACallWithoutRunningIt)
{
    struct Case
    {
        const char* name;
        const char* arguments;
        ToolKind kind;
        const char* target;
    };
    // For read, edit and create the target is the last part of the path, and a backslash separates
    // parts too: src\lib/app.js gives app.js. Broken JSON or a query that is a number leaves the
    // target empty instead of failing, and an unknown tool is shown by its name.
    const Case cases[] = {
        {"list_files", R"({"path":"src"})", ToolKind::list, "src"},
        {"read_file", R"({"path":"src\\lib/app.js"})", ToolKind::read, "app.js"},
        {"search", R"({"query":"TODO"})", ToolKind::search, "TODO"},
        {"edit_file", R"({"path":"a/b.txt"})", ToolKind::edit, "b.txt"},
        {"create_file", R"({"path":"novo.md"})", ToolKind::create, "novo.md"},
        {"run_command", R"({"command":"npm test"})", ToolKind::command, "npm test"},
        {"open_in_browser", R"({"target":"http://localhost:3000"})", ToolKind::browser,
         "http://localhost:3000"},
        {"read_file", "not json", ToolKind::read, ""},
        {"search", R"({"query":5})", ToolKind::search, ""},
        {"delete_everything", "{}", ToolKind::unknown, "delete_everything"},
    };
    for (const Case& c : cases) {
        const ToolActivity activity =
            AgentToolbox::activityOf(ToolCall{"x", c.name, QString::fromUtf8(c.arguments)});
        EXPECT_EQ(activity, (ToolActivity{c.kind, QString::fromUtf8(c.target)}))
            << c.name << c.arguments;
    }
}

TEST_F(AgentToolboxTest, WrongCallsBecomeErrorAnswers)
{
    // a.txt must exist so that list_files is refused for getting a file instead of a folder, and
    // edit_file for its empty old_text.
    write("a.txt", "x");
    struct Case
    {
        const char* name;
        const char* arguments;
        const char* text;
    };
    // Three spaces count as an empty path, yet " ../fora.txt" is reported with its leading space.
    // localhost:3000 without a web scheme is taken for a file name, hence the answer about a
    // missing file.
    const Case cases[] = {
        {"list_files", "", "Erro: argumentos não são um JSON válido."},
        {"list_files", "[1]", "Erro: argumentos não são um JSON válido."},
        {"fly", "{}", "Erro: ferramenta desconhecida \"fly\"."},
        {"create_file", R"({"path":"   ","content":""})", "Erro: \"path\" não pode ser vazio"},
        {"read_file", R"({"path":7})", "Erro: faltou o parâmetro \"path\" (texto)"},
        {"read_file", R"({"path":" ../fora.txt"})",
         "Erro:  ../fora.txt está fora da pasta do projeto. Só é permitido dentro dela."},
        {"read_file", R"({"path":"/etc/passwd"})",
         "Erro: /etc/passwd está fora da pasta do projeto. Só é permitido dentro dela."},
        {"read_file", R"({"path":"nada.txt"})", "Erro: arquivo não existe: nada.txt"},
        {"list_files", R"({"path":"a.txt"})", "Erro: pasta não existe: a.txt"},
        {"search", R"({"query":"(","regex":true})", nullptr},
        {"edit_file", R"({"path":"a.txt","old_text":"","new_text":"y"})",
         "Erro: \"old_text\" não pode ser vazio"},
        {"open_in_browser", R"({"target":"localhost:3000"})",
         "Erro: arquivo não existe: localhost:3000"},
        {"run_command", R"({"command":" "})", "Erro: \"command\" não pode ser vazio"},
    };
    for (const Case& c : cases) {
        const ToolResult result = call(c.name, c.arguments);
        EXPECT_TRUE(result.isError) << c.name << c.arguments;
        if (c.text)
            EXPECT_EQ(result.text, QString::fromUtf8(c.text)) << c.name << c.arguments;
        else
            EXPECT_TRUE(result.text.startsWith("Erro: regex inválida: "))
                << result.text.toStdString();
    }
    // A wrong type for the path gives an answer, as above, but one for start_line leaves the tool
    // as an exception that the caller has to handle.
    EXPECT_THROW(call("read_file", R"({"path":"a.txt","start_line":"1"})"),
                 ToolArgumentTypeException);
}

TEST_F(AgentToolboxTest, ListFilesShowsRootRelativePathsAndFolders)
{
    write(".gitignore", "*.log\n");
    write("src/app.js", "");
    write("src/lib/util.js", "");
    write("src/debug.log", "");
    write("README.md", "");
    // Folders come before files and end in a slash; in a recursive listing a folder's contents
    // follow it directly, so src/lib/util.js stands before src/app.js.
    EXPECT_EQ(call("list_files", "{}").text, "src/\n.gitignore\nREADME.md");
    EXPECT_EQ(call("list_files", R"({"path":"src","recursive":true})").text,
              "src/lib/\nsrc/lib/util.js\nsrc/app.js\nsrc/debug.log")
        << "a listing below the root does not apply the root's .gitignore";
    // A recursive value that is not a boolean counts as the default false.
    EXPECT_EQ(call("list_files", R"({"recursive":"yes"})").text, "src/\n.gitignore\nREADME.md");
    QDir(folder.path()).mkdir("empty");
    EXPECT_EQ(call("list_files", R"({"path":"empty"})").text, "(pasta vazia)");
}

TEST_F(AgentToolboxTest, ListFilesStopsAtTheEntryLimit)
{
    // Zero padding makes the text order equal the number order, f000 to f299, so f299 is the last
    // entry shown. The note appears on reaching 300, even with nothing left out.
    for (int i = 0; i < 300; ++i)
        write(QStringLiteral("many/f%1.txt").arg(i, 3, 10, QChar('0')), "");
    const QString text = call("list_files", R"({"path":"many"})").text;
    EXPECT_TRUE(text.endsWith("many/f299.txt\n[lista cortada em 300]"))
        << text.right(60).toStdString();
    write("many/f300.txt", "");
    // 300 entries and the note are 301 lines, which hold 300 line feeds; f300 does not get listed.
    EXPECT_EQ(call("list_files", R"({"path":"many"})").text.count('\n'), 300);
}

TEST_F(AgentToolboxTest, ReadFileClampsTheLinesAndNormalisesLineEnds)
{
    // Without a final line end this has three lines; nl.txt below ends in one and therefore counts
    // two, the second empty.
    write("three.txt", "um\r\ndois\r\ntrês");
    write("nl.txt", "a\n");
    struct Case
    {
        const char* arguments;
        const char* text;
    };
    // Line numbers are brought into range: 0 becomes 1, 9999 becomes 3, and a start of 5 becomes
    // the last line, 3. A start of 2.7 is cut to 2, and an end of 1 is raised to that start. A
    // null end_line is the same as none.
    const Case cases[] = {
        {R"({"path":"three.txt"})", "three.txt (linhas 1-3 de 3)\num\ndois\ntrês"},
        {R"({"path":"three.txt","start_line":0,"end_line":9999})",
         "three.txt (linhas 1-3 de 3)\num\ndois\ntrês"},
        {R"({"path":"three.txt","start_line":5})", "three.txt (linhas 3-3 de 3)\ntrês"},
        {R"({"path":"three.txt","start_line":2.7,"end_line":1})",
         "three.txt (linhas 2-2 de 3)\ndois"},
        {R"({"path":"./nl.txt","end_line":null})", "nl.txt (linhas 1-2 de 2)\na\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call("read_file", c.arguments).text, QString::fromUtf8(c.text)) << c.arguments;

    write("bin.dat", QByteArray("PK\0\x03", 4));
    EXPECT_EQ(call("read_file", R"({"path":"bin.dat"})").text,
              "Erro: arquivo binário, não é texto");
    write("big.txt", QByteArray(5 * 1024 * 1024 + 1, 'x'));
    EXPECT_EQ(call("read_file", R"({"path":"big.txt"})").text,
              "Erro: arquivo grande demais (>5 MB)");
}

TEST_F(AgentToolboxTest, SearchFindsLinesLiterallyOrByRegex)
{
    write("a.txt", "Alpha\r\nbeta ALPHA\r\n");
    // The 300 z's put the hit beyond the 200 characters that a result line shows, so the cut line
    // no longer contains the word. skip.bin also holds alpha, but its zero byte keeps it out of
    // the results.
    write("b/c.txt", "gamma alpha\n" + QByteArray(300, 'z') + " alpha\n");
    write("skip.bin", QByteArray("alpha\0", 6));
    EXPECT_EQ(call("search", R"({"query":"alpha"})").text,
              "a.txt:1: Alpha\na.txt:2: beta ALPHA\nb/c.txt:1: gamma alpha\nb/c.txt:2: " +
                  QString(200, 'z') + "…");
    // With regex the case counts, unlike in the plain search: ALPHA$ finds neither Alpha nor the
    // alpha at the end of b/c.txt's first line. The carriage return before the line feed is not
    // part of the line, or $ would not match.
    EXPECT_EQ(call("search", R"({"query":"ALPHA$","regex":true})").text, "a.txt:2: beta ALPHA");
    EXPECT_EQ(call("search", R"({"query":"alpha","path":"b","regex":true})").text.count('\n'), 1);
    EXPECT_EQ(call("search", R"({"query":"nowhere"})").text, "Nada encontrado.");
    // A path names the folder to search in, so a file there gives no hits even though a.txt
    // contains the word.
    EXPECT_EQ(call("search", R"({"query":"alpha","path":"a.txt"})").text, "Nada encontrado.");
    // Both text files end in a line feed and so have an empty third line; 3 and 3 hits give 5 line
    // feeds.
    EXPECT_EQ(call("search", R"({"query":""})").text.count('\n'), 5)
        << "an empty query matches every line";

    QByteArray many;
    for (int i = 0; i < 61; ++i)
        many += "hit\n";
    write("many.txt", many);
    const QString text = call("search", R"({"query":"hit"})").text;
    EXPECT_TRUE(text.endsWith("many.txt:60: hit\n[parou em 60 resultados]"))
        << text.right(50).toStdString();
}

// Files are skipped by a quick look at their bytes; that must never lose a line the pattern
// finds: letters whose other case is not ASCII, text not at the pattern's start, any line end.
TEST_F(AgentToolboxTest, SearchSkipsNoFileThatMatches)
{
    // The Kelvin sign and, below, the long s have the ASCII letters k and s as their other case,
    // so a byte search for KELVIN or CLASS in either case would miss these lines.
    write("kelvin.txt", "1 \u212Aelvin\n");
    write("longs.txt", "cla\u017Fs\n");
    write("crlf.txt", "x\r\nsome_never_here7\r\n");
    // The literal is split because \xBFa would be read as one hex escape. The mark at the start is
    // dropped from the line, and each of the two invalid bytes shows as U+FFFD.
    write("utf8.txt", "\xEF\xBB\xBF" "a\xFF\xFE" "ção\n");
    const struct
    {
        const char* arguments;
        const char* found;
    } cases[] = {
        {R"({"query":"KELVIN"})", "kelvin.txt:1: 1 \u212Aelvin"},
        {R"({"query":"CLASS"})", "longs.txt:1: cla\u017Fs"},
        {R"({"query":"[A-Za-z]+_never_(here|there)[0-9]$","regex":true})",
         "crlf.txt:2: some_never_here7"},
        {R"({"query":"ção$","regex":true})", "utf8.txt:1: a\uFFFD\uFFFDção"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("search", c.arguments).text, QString::fromUtf8(c.found)) << c.arguments;
}

// Only web addresses reach the built-in browser; a project file is named back with the way
// to show it, and nothing is opened.
TEST_F(AgentToolboxTest, OpenInBrowserTakesWebAddressesOnly)
{
    write("site/index.html", "<p>oi</p>");
    EXPECT_EQ(call("open_in_browser", R"({"target":"HTTPS://Example.com/A"})").text,
              "Aberto no navegador: HTTPS://Example.com/A");
    const ToolResult file = call("open_in_browser", R"({"target":" site/index.html"})");
    EXPECT_TRUE(file.isError);
    EXPECT_TRUE(file.text.contains("site/index.html")) << file.text.toStdString();
    EXPECT_TRUE(file.text.contains("npx serve")) << file.text.toStdString();
    EXPECT_TRUE(call("open_in_browser", R"({"target":"file:///etc/passwd"})").isError);
    // The x delimiters are needed because the )" after alert(1 would end a plain raw string.
    EXPECT_TRUE(call("open_in_browser", R"x({"target":"javascript:alert(1)"})x").isError);
    EXPECT_EQ(opened, QStringList{"HTTPS://Example.com/A"});
}

TEST_F(AgentToolboxTest, EditKeepsTheFilesEncodingAndAsksFirst)
{
    write("bom.txt", "\xEF\xBB\xBFlinha 1\r\nlinha 2\r\nlinha 3\r\n");
    // The BOM and the CRLF after linha 3 are outside the replaced text and must survive.
    ToolResult result = call(
        "edit_file", R"({"path":"bom.txt","old_text":"linha 2\r\nlinha 3","new_text":"dois"})");
    EXPECT_EQ(result, (ToolResult{"Arquivo bom.txt alterado.", false}));
    EXPECT_EQ(contents("bom.txt"), "\xEF\xBB\xBFlinha 1\r\ndois\r\n");
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0].path, "bom.txt");
    EXPECT_FALSE(proposals[0].isNew);
    for (const DiffLine& line : proposals[0].diff)
        EXPECT_FALSE(line.text.contains('\r'));
    EXPECT_EQ(written, QStringList{folder.filePath("bom.txt")});

    // One CRLF is enough here for the whole file to be written with CRLF, so mixed line ends do
    // not stay as they were.
    write("mixed.txt", "a\nb\r\nc\n");
    call("edit_file", R"({"path":"mixed.txt","old_text":"c","new_text":"C"})");
    EXPECT_EQ(contents("mixed.txt"), "a\r\nb\r\nC\r\n");

    write("twice.txt", "x = 1\nx = 1\naaa");
    EXPECT_EQ(call("edit_file", R"({"path":"twice.txt","old_text":"x = 1","new_text":"y"})").text,
              "Erro: old_text aparece 2 vezes. Inclua mais linhas vizinhas para ficar único.");
    // aa fits into aaa at two overlapping places but counts once, so the first is replaced and one
    // a remains. $& and \1 are inserted as plain text, not as references to the match.
    EXPECT_EQ(call("edit_file", R"({"path":"twice.txt","old_text":"aa","new_text":"$&\\1"})").text,
              "Arquivo twice.txt alterado.");
    EXPECT_EQ(contents("twice.txt"), "x = 1\nx = 1\n$&\\1a");
    EXPECT_EQ(call("edit_file", R"({"path":"twice.txt","old_text":"zzz","new_text":""})").text,
              "Erro: old_text não encontrado. Leia o arquivo de novo e copie o trecho exato.");
    EXPECT_EQ(call("edit_file", R"({"path":"none.txt","old_text":"a","new_text":""})").text,
              "Erro: arquivo não existe. Para arquivo novo use create_file.");

    proposals.clear();
    EXPECT_EQ(
        call("edit_file", R"({"path":"twice.txt","old_text":"x = 1\nx","new_text":"x = 1\nx"})")
            .isError,
        false);
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_TRUE(proposals[0].diff.isEmpty());

    approveEdits = false;
    const QByteArray before = contents("twice.txt");
    EXPECT_EQ(
        call("edit_file", R"({"path":"twice.txt","old_text":"$&","new_text":""})"),
        (ToolResult{
            "O usuário rejeitou a mudança em twice.txt. Não insista; pergunte o que ele prefere.",
            false}));
    EXPECT_EQ(contents("twice.txt"), before);
}

TEST_F(AgentToolboxTest, EditRefusesFilesNotUtf8OrTooLarge)
{
    // 0xE7 before an o is not valid UTF-8. Decoding would turn it into U+FFFD, and saving would
    // then damage a word the edit does not touch, so the call is refused.
    write("latin.txt", "pre\xE7o antigo");
    EXPECT_TRUE(
        call("edit_file", R"({"path":"latin.txt","old_text":"antigo","new_text":"novo"})").isError);
    EXPECT_EQ(contents("latin.txt"), "pre\xE7o antigo");

    write("big.txt", QByteArray(5 * 1024 * 1024 + 1, 'x'));
    EXPECT_EQ(call("edit_file", R"({"path":"big.txt","old_text":"x","new_text":"y"})"),
              (ToolResult{"Erro: arquivo grande demais (>5 MB)", true}));
    EXPECT_TRUE(proposals.empty());
}

TEST_F(AgentToolboxTest, EditWritesNothingWhenTheFileChangedWhileAsked)
{
    const QString changed =
        "O arquivo a.txt mudou desde a proposta; nada foi gravado. Leia o arquivo "
        "de novo antes de propor outra mudança.";
    // Each change happens while the proposal waits. The same size row keeps the length at 8 bytes,
    // so comparing sizes would not notice it.
    const struct
    {
        const char* label;
        std::function<void()> change;
        QByteArray left;
    } cases[] = {
        {"rewritten", [this] { write("a.txt", "um\ndois e mais\n"); }, "um\ndois e mais\n"},
        {"same size", [this] { write("a.txt", "UM\nDOIS\n"); }, "UM\nDOIS\n"},
        {"removed", [this] { QFile::remove(folder.filePath("a.txt")); }, "<missing>"},
        {"replaced by a folder",
         [this] {
             QFile::remove(folder.filePath("a.txt"));
             QDir(folder.path()).mkdir("a.txt");
         },
         "<missing>"},
    };
    for (const auto& c : cases) {
        QDir(folder.filePath("a.txt")).removeRecursively();
        write("a.txt", "um\ndois\n");
        whileAsked = c.change;
        EXPECT_EQ(call("edit_file", R"({"path":"a.txt","old_text":"dois","new_text":"2"})"),
                  (ToolResult{changed, true}))
            << c.label;
        EXPECT_EQ(contents("a.txt"), c.left) << c.label;
    }
    EXPECT_TRUE(written.isEmpty());

    // The last row left a folder at this path, and write could not open a.txt until it is gone.
    QDir(folder.filePath("a.txt")).removeRecursively();
    write("a.txt", "um\ndois\n");
    whileAsked = [this] {
        write("a.txt", "um\ndois\n");
    };
    EXPECT_EQ(call("edit_file", R"({"path":"a.txt","old_text":"dois","new_text":"2"})").text,
              "Arquivo a.txt alterado.")
        << "the same bytes written again are no change";
    EXPECT_EQ(contents("a.txt"), "um\n2\n");
}

TEST_F(AgentToolboxTest, NothingIsWrittenOverUnsavedChangesInTheEditor)
{
    write("a.txt", "um\n");
    QStringList asked;
    // False when a call starts and true once the card waits, so a check made only before the
    // question would miss it.
    bool unsaved = false;
    // The user starts typing in the file's tab while the card waits.
    whileAsked = [&unsaved] {
        unsaved = true;
    };
    toolbox().setUnsavedCheck([&asked, &unsaved](const QString& path) {
        asked << path;
        return unsaved;
    });
    const struct
    {
        const char* label;
        QByteArray call;
        QString path;
    } cases[] = {
        {"edit", R"({"path":"a.txt","old_text":"um","new_text":"dois"})", "a.txt"},
        {"create", R"({"path":"b.txt","content":"x"})", "b.txt"},
    };
    for (const auto& [label, arguments, path] : cases) {
        SCOPED_TRACE(label);
        unsaved = false;
        asked.clear();
        const ToolResult result =
            call(QString::fromLatin1(label) == "edit" ? "edit_file" : "create_file", arguments);
        EXPECT_EQ(result,
                  (ToolResult{"Erro: o arquivo " + path +
                                  " tem alterações não salvas no editor; nada foi gravado. "
                                  "Peça ao usuário para salvar ou descartar as alterações e "
                                  "leia o arquivo de novo.",
                              true}));
        // One entry: the check runs once per call, after the approval, with the absolute path,
        // also for b.txt, which does not exist yet.
        EXPECT_EQ(asked, QStringList{folder.filePath(path)});
    }
    EXPECT_EQ(contents("a.txt"), "um\n");
    EXPECT_FALSE(QFile::exists(folder.filePath("b.txt")));
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(AgentToolboxTest, EditWritesNothingWhenItsFolderNowLeadsOutside)
{
    QTemporaryDir outside;
    // Same name and same bytes as the file in the project, so after the swap a comparison of
    // contents finds no difference; the edit has to be stopped by looking at where the path leads
    // now.
    QFile twin(outside.filePath("a.txt"));
    ASSERT_TRUE(twin.open(QIODevice::WriteOnly));
    twin.write("um\n");
    twin.close();
    write("d/a.txt", "um\n");
    whileAsked = [this, &outside] {
        QDir(folder.filePath("d")).removeRecursively();
        QFile::link(outside.path(), folder.filePath("d"));
    };
    const ToolResult result =
        call("edit_file", R"({"path":"d/a.txt","old_text":"um","new_text":"dois"})");
    EXPECT_TRUE(result.isError);
    EXPECT_TRUE(result.text.contains("fora da pasta do projeto")) << result.text.toStdString();
    ASSERT_TRUE(twin.open(QIODevice::ReadOnly));
    EXPECT_EQ(twin.readAll(), "um\n");
}

TEST_F(AgentToolboxTest, CreateWritesNothingWhenThePathWasTakenWhileAsked)
{
    const QString taken = "O arquivo novo.txt apareceu desde a proposta; nada foi gravado. Leia o "
                          "arquivo antes de propor outra mudança.";
    // The link points to alvo.txt, which does not exist. A check that follows links, as
    // QFileInfo::exists does, would call the path free, and writing would create alvo.txt; the
    // check after the loop covers that.
    const struct
    {
        const char* label;
        std::function<void()> take;
        QByteArray left;
    } cases[] = {
        {"file", [this] { write("novo.txt", "do usuário"); }, "do usuário"},
        {"link", [this] { QFile::link(folder.filePath("alvo.txt"), folder.filePath("novo.txt")); },
         "<missing>"},
        {"folder", [this] { QDir(folder.path()).mkdir("novo.txt"); }, "<missing>"},
    };
    for (const auto& c : cases) {
        // remove takes away a file or link left by the previous row, rmdir an empty folder;
        // whichever does not apply just fails.
        QFile::remove(folder.filePath("novo.txt"));
        QDir(folder.path()).rmdir("novo.txt");
        whileAsked = c.take;
        EXPECT_EQ(call("create_file", R"({"path":"novo.txt","content":"meu"})"),
                  (ToolResult{taken, true}))
            << c.label;
        EXPECT_EQ(contents("novo.txt"), c.left) << c.label;
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("alvo.txt")));
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(AgentToolboxTest, PlaceholderMarksInNamesAndTextsPassThrough)
{
    // QString::arg also replaces markers that came in with an earlier argument, so a text built by
    // chained calls could garble names like a%1b.txt. The rows run in order on the same files: the
    // folder %2 is listed before %2/%1.txt is created, and the second read shows what the edit
    // wrote.
    write("a%1b.txt", "linha %2\n");
    write("%2/c.txt", "");
    const struct
    {
        const char* name;
        const char* arguments;
        const char* text;
    } cases[] = {
        {"read_file", R"({"path":"a%1b.txt"})", "a%1b.txt (linhas 1-2 de 2)\nlinha %2\n"},
        {"search", R"({"query":"linha %2"})", "a%1b.txt:1: linha %2"},
        {"list_files", R"({"path":"%2"})", "%2/c.txt"},
        {"read_file", R"({"path":"%1.txt"})", "Erro: arquivo não existe: %1.txt"},
        {"read_file", R"({"path":"../%1"})",
         "Erro: ../%1 está fora da pasta do projeto. Só é permitido dentro dela."},
        {"create_file", R"({"path":"a%1b.txt","content":""})",
         "Erro: a%1b.txt já existe. Use edit_file para alterar."},
        {"create_file", R"({"path":"%2/%1.txt","content":"x"})", "Arquivo %2/%1.txt criado."},
        {"edit_file", R"({"path":"a%1b.txt","old_text":"%2","new_text":"%1"})",
         "Arquivo a%1b.txt alterado."},
        {"read_file", R"({"path":"a%1b.txt"})", "a%1b.txt (linhas 1-2 de 2)\nlinha %1\n"},
        {"open_in_browser", R"({"target":"a%1b.txt"})",
         "Erro: o navegador embutido só abre endereços http e https. Para ver a%1b.txt, sirva a "
         "pasta com um servidor local (por exemplo: npx serve) e abra o endereço dele."},
        {"%1", "{}", "Erro: ferramenta desconhecida \"%1\"."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.name, c.arguments).text, QString::fromUtf8(c.text))
            << c.name << c.arguments;
    approveEdits = false;
    EXPECT_EQ(call("edit_file", R"({"path":"a%1b.txt","old_text":"%1","new_text":""})").text,
              "O usuário rejeitou a mudança em a%1b.txt. Não insista; pergunte o que ele prefere.");
    EXPECT_EQ(AgentToolbox::activityOf(ToolCall{"x", "read_file", R"({"path":"%2/a%1b.txt"})"}),
              (ToolActivity{ToolKind::read, "a%1b.txt"}));
}

TEST_F(AgentToolboxTest, PathsWithControlCharactersAreRefused)
{
    const struct
    {
        const char* name;
        const char* arguments;
        const char* text;
    } cases[] = {
        {"create_file", R"({"path":"a\u0000b.txt","content":"x"})",
         R"(Erro: o caminho "a\u0000b.txt" tem um caractere de controle (U+0000), que não pode )"
         R"(fazer parte de um nome de arquivo.)"},
        {"create_file", R"({"path":"d\u001f/b.txt","content":"x"})",
         R"(Erro: o caminho "d\u001F/b.txt" tem um caractere de controle (U+001F), que não pode )"
         R"(fazer parte de um nome de arquivo.)"},
        {"read_file", R"({"path":"a\tb.txt"})",
         R"(Erro: o caminho "a\u0009b.txt" tem um caractere de controle (U+0009), que não pode )"
         R"(fazer parte de um nome de arquivo.)"},
        {"edit_file", R"({"path":"a\u007f","old_text":"x","new_text":""})",
         R"(Erro: o caminho "a\u007F" tem um caractere de controle (U+007F), que não pode )"
         R"(fazer parte de um nome de arquivo.)"},
        {"list_files", R"({"path":"x\ny"})",
         R"(Erro: o caminho "x\u000Ay" tem um caractere de controle (U+000A), que não pode )"
         R"(fazer parte de um nome de arquivo.)"},
        {"search", R"({"query":"a","path":"\u0001"})",
         R"(Erro: o caminho "\u0001" tem um caractere de controle (U+0001), que não pode )"
         R"(fazer parte de um nome de arquivo.)"},
        {"open_in_browser", R"({"target":"i\rndex.html"})",
         R"(Erro: o caminho "i\u000Dndex.html" tem um caractere de controle (U+000D), que não )"
         R"(pode fazer parte de um nome de arquivo.)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.name, c.arguments), (ToolResult{QString::fromUtf8(c.text), true}))
            << c.name << c.arguments;
    }
    // Refused before the user is asked, and without creating even the folder part of a path.
    EXPECT_TRUE(proposals.empty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(AgentToolboxTest, ReadFileOnAFolderSaysItIsAFolder)
{
    QDir(folder.path()).mkpath("src/lib");
    EXPECT_EQ(call("read_file", R"({"path":"src/lib"})"),
              (ToolResult{"Erro: src/lib é uma pasta, não um arquivo. Use list_files para ver o "
                          "que há nela.",
                          true}));
}

TEST_F(AgentToolboxTest, SearchReadsRegexesAsJavaScriptDoes)
{
    const struct
    {
        const char* pattern;
        const char* subject;
        bool found;
    } cases[] = {
        {R"(a\sb)", "a\u00a0b", true},
        {R"(a\sb)", "a\u3000b", true},
        {R"(a\sb)", "a\ufeffb", true},
        {R"(a\sb)", "a\u0085b", false},
        {R"(a\Sb)", "a\u2003b", false},
        {R"(x[\s]x)", "x\u00a0x", true},
        {R"(x[^\s]x)", "x\u00a0x", false},
        {R"(x[\Sy]x)", "x\u00a0x", false},
        {R"(x[\Sy]x)", "xzx", true},
        {R"(x[\s-]x)", "x-x", true},
        {R"(x[\d-z]x)", "x-x", true},
        {R"(\w)", "é", false},
        {R"(\d)", "٣", false},
        {R"(caf\b)", "café", true},
        {R"(caf\u00e9)", "café", true},
        {R"(\u00C9)", "É", true},
        {R"(\uD83D\uDE00)", "😀", true},
        {R"(^\u{2}$)", "uu", true},
        {R"(\x41)", "A", true},
        {R"(a[^]b)", "a\rb", true},
        {R"(a.b)", "a\rb", false},
        {R"(a.b)", "a\u2028b", false},
        {R"(a[]b)", "ab", false},
        {R"([]a])", "a]", false},
        {R"(^[[:alpha:]]$)", "x", false},
        {R"(^[[:alpha:]]$)", "a]", true},
        {R"(a\vb)", "a\u2028b", false},
        {R"(a\vb)", "a\vb", true},
        {R"(^\a\e$)", "ae", true},
        {R"(^\p{L}$)", "é", false},
        {R"(\k<x>)", "k<x>", true},
        {R"((?<q>a)\k<q>)", "aa", true},
        {R"(^(a)\1$)", "aa", true},
        {R"(^\1(a)$)", "a", true},
        {R"(^\101$)", "A", true},
        {R"(a{,2})", "a{,2}", true},
        {R"((?<=a)b)", "ab", true},
        {R"(Alpha)", "alpha", false},
        {R"(x(?!\s))", "x\ny", true},
        {R"(\$\d\/)", "$5/", true},
    };
    for (const auto& c : cases) {
        // The one file is overwritten for each row. The row x(?!\s) shows that lines are matched
        // one by one, as the line feed after x is not seen.
        write("s.txt", c.subject);
        const Ai::Json arguments = {{"query", c.pattern}, {"regex", true}};
        const ToolResult result = call("search", QByteArray::fromStdString(arguments.dump()));
        EXPECT_FALSE(result.isError) << c.pattern << " " << result.text.toStdString();
        EXPECT_EQ(result.text != "Nada encontrado.", c.found) << c.pattern << " in " << c.subject;
    }
}

TEST_F(AgentToolboxTest, CreateWritesANewLfFileAfterApproval)
{
    // The refusal comes first so that the missing folder deep proves that parent folders are made
    // after the approval.
    approveEdits = false;
    EXPECT_EQ(
        call("create_file", R"({"path":"deep/er/novo.txt","content":"a\r\nb"})").text,
        "O usuário rejeitou criar deep/er/novo.txt. Não insista; pergunte o que ele prefere.");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("deep")));

    approveEdits = true;
    EXPECT_EQ(call("create_file", R"({"path":"deep/er/novo.txt","content":"a\r\nb"})").text,
              "Arquivo deep/er/novo.txt criado.");
    EXPECT_EQ(contents("deep/er/novo.txt"), "a\nb");
    // The rejected proposal counts too, so index 1 is the approved one; its content has two lines,
    // and CRLF was turned into LF on disk.
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_TRUE(proposals[1].isNew);
    ASSERT_EQ(proposals[1].diff.size(), 2);
    EXPECT_EQ(proposals[1].diff[1].op, DiffOp::added);

    // An existing folder blocks the name just as a file does.
    EXPECT_EQ(call("create_file", R"({"path":"deep/er","content":"x"})").text,
              "Erro: deep/er já existe. Use edit_file para alterar.");
    EXPECT_EQ(call("create_file", R"({"path":"vazio.txt","content":""})").text,
              "Arquivo vazio.txt criado.");
    EXPECT_TRUE(proposals.back().diff.isEmpty());
    EXPECT_EQ(contents("vazio.txt"), "");
}

TEST_F(AgentToolboxTest, CommandsPassTheGuardAndTheUser)
{
    // Blocked before the user is asked and reported as an error, while the user's own refusal
    // below is not.
    ToolResult result = call("run_command", R"({"command":"rm -rf node_modules"})");
    EXPECT_EQ(result,
              (ToolResult{"Comando bloqueado por segurança (rm -rf). Não tente contornar.", true}));
    EXPECT_TRUE(askedCommands.isEmpty());

    allowCommands = false;
    EXPECT_EQ(call("run_command", R"({"command":"echo oi"})"),
              (ToolResult{"O usuário não autorizou o comando.", false}));
    EXPECT_EQ(askedCommands, QStringList{"echo oi"});

    allowCommands = true;
    write("marker.txt", "");
    // Both output streams end up in one text without the last line feed; the pause lets the output
    // of ls arrive first.
    EXPECT_EQ(call("run_command", R"({"command":"ls marker.txt; sleep 0.2; echo erro >&2"})"),
              (ToolResult{"Código de saída: 0\nmarker.txt\nerro", false}));
    EXPECT_EQ(call("run_command", R"({"command":"exit 3"})"),
              (ToolResult{"Código de saída: 3\n(sem saída)", true}));
    EXPECT_EQ(call("run_command", R"({"command":"sleep 5","timeout_seconds":0.5})"),
              (ToolResult{"Tempo esgotado (1s); o comando foi encerrado.\n(sem saída)", true}));
    EXPECT_THROW(call("run_command", R"({"command":"true","timeout_seconds":"9"})"),
                 ToolArgumentTypeException);

    // The numbers 1 to 5000 with their line feeds take 23893 characters, and the last line feed
    // adds an empty line to make 5001. The 8000 limit includes the notice at the start.
    const QString text = call("run_command", R"({"command":"seq 1 5000"})").text;
    EXPECT_TRUE(text.startsWith("[saída cortada: 5001 linhas,")) << text.left(80).toStdString();
    EXPECT_LE(text.size(), 8000);
}

} // namespace
} // namespace Tavrin::Agent
