// The smallest Qt Widgets window with a label, the yardstick for the program's start-up: it
// prints "first-frame" the same way the program does, once its first paint has been flushed.

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class Label : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (_noted)
            return;
        _noted = true;
        QTimer::singleShot(0, qApp, [] {
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
        });
    }

private:
    bool _noted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Label label(QStringLiteral("Tavrin Code"));
    label.resize(1280, 800);
    label.show();
    return application.exec();
}
