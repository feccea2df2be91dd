#include "features/ai/oauth/browser_page.h"

namespace Tavrin::Ai {

QByteArray browserPage(const TavrinColors& colors, const QString& message)
{
    // One pass of arg() with all four values, so a "%1" in the message stays as it is.
    return QStringLiteral(R"(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<title>Tavrin Code</title>
<style>
body{margin:0;height:100vh;display:flex;align-items:center;justify-content:center;background:%1;color:%2;font-family:Segoe UI,system-ui,sans-serif}
main{text-align:center}
.mark{font-size:40px;color:%3}
p{font-size:18px}
</style>
</head>
<body>
<main><div class="mark">&infin;</div><p>%4</p></main>
</body>
</html>
)")
        .arg(colors.background.name(QColor::HexRgb), colors.text.name(QColor::HexRgb),
             colors.accent.name(QColor::HexRgb), message)
        .toUtf8();
}

} // namespace Tavrin::Ai
