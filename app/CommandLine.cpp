/*
 * Turns the program's arguments into one CommandLine that says to refuse, show help, show the
 * version, or run against a site. QCommandLineParser reads the arguments. A parse error, an
 * unknown option or a stray argument becomes a Refusal before --help or --version is looked at, so
 * "--help --frob" is refused. When both --help and --version are given, help wins. A --site value
 * replaces the default host only when SiteHostFault finds no fault in it, and SiteUrlsForHost then
 * turns the host into the site.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>

#ifndef QUORLITH_VERSION
#error "QUORLITH_VERSION must be defined by the build"
#endif

namespace quorlith {

namespace {

QString ProgramName(const QStringList& arguments) {
    // An empty argument list, or a first argument ending in a separator, gives an empty name:
    // "/usr/bin/quorlith" gives "quorlith", and "/usr/bin/" falls back to the literal.
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("quorlith") : name;
}

CommandLine Refusal(const QString& program, const QString& fault) {
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    // Both %1 take the program's name, so the hint line names the same program as the fault line.
    line.text =
        QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, fault);
    return line;
}

// The option as it was typed ("--frob" or "-x", without any "=value"), for a name the parser
// did not know.
QString TypedOption(const QStringList& arguments, const QString& name) {
    // Index 0 is the program's name, and nothing after "--" is an option, so the search stops
    // there. For the name "frob", the argument "---frob=1" gives "---frob". A name that is never
    // found comes back as "--" plus the name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--")) break;
        if (!argument.startsWith(u'-')) continue;
        QString typed = argument.section(u'=', 0, 0);
        QString bare = typed;
        while (bare.startsWith(u'-')) bare.remove(0, 1);
        if (bare == name) return typed;
    }
    return QStringLiteral("--") + name;
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments, const Text& defaultHost) {
    const QString program = ProgramName(arguments);
    // Here the default host only fills the help text, read as Latin-1.
    const QString defaultHostText = QString::fromLatin1(defaultHost.str());

    QCommandLineParser parser;
    // "-help" is --help, not -h -e -l -p; Qt's own single-dash options are gone by now.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Queries exam scores on the score-query page of a results web site."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption site(
        QStringLiteral("site"),
        QStringLiteral("Talk to the results web site at HOST, on PORT if given, over http or, "
                       "with https://, over TLS with its certificate verified (default: %1). "
                       "HOST is a name, an IPv4 address or an IPv6 address in brackets "
                       "([::1]:8936).")
            .arg(defaultHostText),
        QStringLiteral("[SCHEME://]HOST[:PORT]"));
    parser.addOptions({help, version, site});

    if (!parser.parse(arguments)) {
        // Only the first unknown option is named, even when several were given.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            return Refusal(
                program,
                QStringLiteral("unknown option '%1'").arg(TypedOption(arguments, unknown.first())));
        }
        // "Missing value after '--site'." as "missing value after '--site'", like the others.
        QString fault = parser.errorText();
        if (fault.endsWith(u'.')) fault.chop(1);
        // The guard keeps an empty error text from being indexed.
        if (!fault.isEmpty()) fault[0] = fault[0].toLower();
        return Refusal(program, fault);
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal(
            program,
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    }

    CommandLine line;
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::ShowHelp;
        // Qt's first line names the program by the path it was started with.
        const QString text = parser.helpText();
        // When the help text has no newline, indexOf gives -1, and mid(0) then keeps the whole
        // text.
        line.text = QStringLiteral("Usage: %1 [options]\n").arg(program) +
                    text.mid(text.indexOf(u'\n') + 1) +
                    QStringLiteral(
                        "\nThe window system's own options (-platform, -geometry, -style, ...) "
                        "are taken as well.\n");
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::ShowVersion;
        line.text = QStringLiteral("quorlith " QUORLITH_VERSION "\n");
        return line;
    }

    Text host = defaultHost;
    if (parser.isSet(site)) {
        const QString given = parser.value(site);
        // The value is checked and then stored as these same UTF-8 bytes, so the host kept is
        // exactly the one SiteHostFault accepted.
        const QByteArray bytes = given.toUtf8();
        const std::string fault =
            SiteHostFault(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        // A non-empty fault refuses the whole command line; the default host is not used in its
        // place.
        if (!fault.empty()) {
            return Refusal(program, QStringLiteral("invalid --site '%1': %2")
                                        .arg(given, QString::fromStdString(fault)));
        }
        host = Text(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    line.site = SiteUrlsForHost(host);
    return line;
}

}  // namespace quorlith
