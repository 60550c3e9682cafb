/*
 * Reads a text of bracketed macros into a list of commands, in one pass from left to right. Run
 * handles the blanks between commands, Command a name with its argument list, and Argument a
 * single argument; they share one position that only moves forward. An error anywhere fails the
 * whole text, so commands read before it are dropped too.
 */
#include "platform/progman/macro.h"

namespace progman {

namespace {

// A zero is not a space to Qt, so it is named here.
bool IsBlank(QChar c) { return c.isSpace() || c == QChar(0); }

class Parser {
public:
    explicit Parser(const QString& text) : s_(text) {}

    std::optional<QList<MacroCommand>> Run()
    {
        QList<MacroCommand> commands;
        SkipBlanks();
        while (pos_ < s_.size()) {
            if (!Take(u'['))
                return std::nullopt;
            auto command = Command();
            if (!command)
                return std::nullopt;
            commands << *command;
            SkipBlanks();
        }
        // A text of nothing but blanks is an error, not an empty list.
        if (commands.isEmpty())
            return std::nullopt;
        return commands;
    }

private:
    std::optional<MacroCommand> Command()
    {
        MacroCommand command;
        while (pos_ < s_.size() && (s_[pos_].isLetterOrNumber() || s_[pos_] == u'_'))
            command.name += s_[pos_++];
        if (command.name.isEmpty())
            return std::nullopt;
        SkipSpaces();
        // "[Name]" has no arguments, while "[Name()]" has one, which is empty.
        if (Take(u']'))
            return command;  // a command without arguments
        if (!Take(u'('))
            return std::nullopt;
        for (;;) {
            auto arg = Argument();
            if (!arg)
                return std::nullopt;
            command.args << *arg;
            if (Take(u','))
                continue;
            // Text left over after a closing quote, as in ("a"b), is neither "," nor the end, and
            // fails.
            if (AtEnd() && Take(u')')) {
                SkipSpaces();
                if (Take(u']'))
                    return command;
            }
            return std::nullopt;
        }
    }

    // One argument; stops before the "," or ")]" that follows it.
    std::optional<QString> Argument()
    {
        SkipSpaces();
        QString arg;
        // Blanks inside the quotes are kept, and a doubled quote gives one: "say ""hi""" is read
        // as say "hi".
        if (Take(u'"')) {
            for (;;) {
                if (pos_ >= s_.size())
                    return std::nullopt;
                const QChar c = s_[pos_++];
                if (c != u'"') {
                    arg += c;
                } else if (Take(u'"')) {
                    arg += u'"';
                } else {
                    break;
                }
            }
            SkipSpaces();
            return arg;
        }
        // A ")" that does not close the list belongs to the argument: in [Run(A(1).EXE)] it is
        // A(1).EXE.
        while (pos_ < s_.size() && s_[pos_] != u',' && !AtEnd())
            arg += s_[pos_++];
        return arg.trimmed();
    }

    // At a ")" closing the argument list: followed, past spaces, by "]".
    bool AtEnd() const
    {
        // Only looks ahead and leaves the position alone, so Argument can ask at each character.
        if (pos_ >= s_.size() || s_[pos_] != u')')
            return false;
        qsizetype next = pos_ + 1;
        while (next < s_.size() && s_[next] == u' ')
            ++next;
        return next < s_.size() && s_[next] == u']';
    }

    bool Take(char16_t c)
    {
        // On a mismatch nothing is consumed, so callers can try one character after another.
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void SkipSpaces()
    {
        while (pos_ < s_.size() && s_[pos_] == u' ')
            ++pos_;
    }
    void SkipBlanks()
    {
        while (pos_ < s_.size() && IsBlank(s_[pos_]))
            ++pos_;
    }

    // A reference, not a copy: the text must outlive the parser.
    const QString& s_;
    qsizetype pos_ = 0;
};

}  // namespace

std::optional<QList<MacroCommand>> ParseMacros(const QString& text) { return Parser(text).Run(); }

}  // namespace progman
