// The editor and publisher. Until the editor's windows and batch mode arrive this
// entry point only sets up logging and reports which edition it runs as.
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/log.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bw::log::install();
    bw::log::write(QStringLiteral("%1 %2.%3 (%4)")
                       .arg(BWShare::productName(), bw::Bundle::infoString(QStringLiteral("CFBundleVersion")),
                            bw::Bundle::infoString(QStringLiteral("CFBundleShortVersionString")),
                            bw::Bundle::identifier()));
    return 0;
}
