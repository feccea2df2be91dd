#pragma once

// Carries out the model's tool calls inside the project folder for one prompt: reads the
// arguments, runs the tool behind the sandbox, asks the user where a change needs approval,
// and turns wrong calls into answers the model can read and act on.

#include "features/agent/agent_config.h"
#include "features/agent/tools/line_diff.h"
#include "features/agent/tools/sandbox.h"
#include "features/agent/tools/tool_kind.h"
#include "features/ai/chat_types.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace Tavrin::Agent {

class CommandRunner;

struct ToolResult
{
    QString text;
    bool isError = false;
    bool operator==(const ToolResult&) const = default;
};

struct ToolActivity
{
    ToolKind kind = ToolKind::unknown;
    QString target;
    bool operator==(const ToolActivity&) const = default;
};

// A file the toolbox wrote: where, what it held before (nothing for a new file) and what
// was written, so the change can be taken back.
struct FileWrite
{
    QString absolutePath;
    QString path; // project-relative
    std::optional<QByteArray> previous;
    QByteArray written;
};

struct EditProposal
{
    QString path; // project-relative, forward slashes
    bool isNew = false;
    QList<DiffLine> diff;
};

// A numeric argument of another JSON type than number or null. Not an answer for the model:
// it reaches the caller of run().
class ToolArgumentTypeException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class AgentToolbox : public QObject
{
    Q_OBJECT
public:
    using AskCommand = std::function<QCoro::Task<bool>(QString command)>;
    using AskEdit = std::function<QCoro::Task<bool>(EditProposal proposal)>;
    using OnFileWritten = std::function<void(const FileWrite& write)>;
    using OpenInBrowser = std::function<void(QString url)>;

    AgentToolbox(AskCommand askCommand, AskEdit askEdit, OnFileWritten onFileWritten,
                 OpenInBrowser openInBrowser, const QString& workspaceFolder,
                 AgentToolSettings settings, QObject* parent = nullptr);
    ~AgentToolbox() override;

    // The seven tool definitions sent with every agent request, in their fixed order.
    static const QList<Ai::ToolSpec>& definitions();
    static ToolActivity activityOf(const Ai::ToolCall& call);

    QCoro::Task<ToolResult> run(Ai::ToolCall call);
    // Ends the running command, if any.
    void cancel();

    const Sandbox& sandbox() const { return _sandbox; }

    // Tests shorten the wait for a killed command's last output.
    void setOutputDrain(std::chrono::milliseconds drain) { _outputDrain = drain; }
    // Whether the editor holds unsaved changes to a file (absolute path); such a file is not
    // written over, or the user's changes would be lost.
    void setUnsavedCheck(std::function<bool(const QString&)> check)
    {
        _hasUnsavedEdits = std::move(check);
    }

private:
    QCoro::Task<ToolResult> dispatch(const Ai::ToolCall& call, const Ai::Json& args);
    ToolResult listFiles(const Ai::Json& args);
    ToolResult readFile(const Ai::Json& args);
    ToolResult search(const Ai::Json& args);
    ToolResult openInBrowser(const Ai::Json& args);
    QCoro::Task<ToolResult> edit(const Ai::Json& args);
    QCoro::Task<ToolResult> create(const Ai::Json& args);
    QCoro::Task<ToolResult> command(const Ai::Json& args);
    // The characters a tool answer is trimmed to.
    qsizetype answerLimit() const { return 4 * qsizetype(_settings.maxToolOutputTokens); }

    AskCommand _askCommand;
    AskEdit _askEdit;
    OnFileWritten _onFileWritten;
    OpenInBrowser _openInBrowser;
    Sandbox _sandbox;
    AgentToolSettings _settings;
    QPointer<CommandRunner> _runningProcess;
    std::chrono::milliseconds _outputDrain{3000};
    std::function<bool(const QString&)> _hasUnsavedEdits;
};

} // namespace Tavrin::Agent
