/*
 * Turns argv into a map from option key to parameters in one pass from left to right, checked
 * against a registry copied from the option rows. A token such as "-psnr" opens an option and sets
 * the current key and limits; the item after it is split at commas and stored under that key.
 * Whether an option got its item is known only at the next token or at the end of argv, so the
 * check runs at both places. Unknown or repeated tokens, stray items and surplus parameters only
 * add a warning, while too few parameters also make the parse return false.
 */
#include "Compare/CommandLineParser.h"

#include "Compare/CommandLineStrings.h"

using qeltexture::CQELTString;
using qeltexture::QELTStringFromFormattedStr;

namespace {

/// @brief Appends one entry to a log or results array.
void appendEntry(QELCommandLineParser::StringArray& array, const CQELTString& entry)
{
    array.Append(entry);
}

/// @brief True for "-x..." where x exists and is not a comma: an option token, not a parameter item.
bool isOptionToken(const char* argument)
{
    // A lone "-" and "-,5" are items, but "-5" is a token, since only the character after the dash
    // decides. The order of the tests keeps the reads inside the string: argument[1] is looked at
    // only once a dash was found.
    return argument[0] == '-' && argument[1] != '\0' && argument[1] != ',';
}

/// @brief A parser text with one string placeholder filled in.
CQELTString parserText(CQELCommandLineStrings::EStringVals n, const char* value)
{
    // The parser text is itself the format string, so it must hold exactly one %s.
    return QELTStringFromFormattedStr(CQELCommandLineStrings::CStrText(n), value);
}

} // namespace

QELCommandLineParser::QELCommandLineParser(const CommandLineArgument* rows, unsigned count)
    : m_bPreviousWasToken(false), m_bCurrentReceived(false), m_uCurrentMinimum(0),
      m_uCurrentMaximum(0xFFFFFFFFu)
{
    for (unsigned i = 0; i < count; ++i)
        m_Registry[CQELTString(rows[i].key)] = rows[i];
}

QELCommandLineParser::~QELCommandLineParser() = default;

bool QELCommandLineParser::checkCurrentOptionReceived(StringArray& log)
{
    // A minimum of 0 covers switches, ignored tokens and the state before the first token, so none
    // of them is reported. An item that came with too few fields was logged when it was read, and
    // the received flag stops a second entry for it.
    if (m_uCurrentMinimum != 0 && !m_bCurrentReceived) {
        appendEntry(log, parserText(CQELCommandLineStrings::eInsufficientParameters, m_CurrentKey.c_str()));
        return false;
    }
    return true;
}

bool QELCommandLineParser::parseArguments(int argc, char** argv, StringArray& log)
{
    bool result = true;
    if (argc < 2 || argv == nullptr)
        return true;

    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i] ? argv[i] : "";
        if (isOptionToken(argument)) {
            // This must come before the key and limits are overwritten, because it reports on the
            // previous option: in "-1 -2 b.png" the second token reveals that "1" got nothing.
            if (!checkCurrentOptionReceived(log))
                result = false;
            m_bPreviousWasToken = true;
            m_bCurrentReceived = false;

            const CQELTString key(argument + 1);
            const CommandLineArgument* row = m_Registry.Get(key);
            if (row != nullptr && !m_ArgsFound.Exists(key)) {
                // Storing an empty list at once makes wasArgFound true for a switch that never
                // gets an item, and makes a second occurrence a duplicate.
                m_ArgsFound[key] = StringArray();
                m_CurrentKey = key;
                m_uCurrentMinimum = row->minimum;
                m_uCurrentMaximum = row->maximum;
                continue;
            }
            if (row != nullptr)
                appendEntry(log, parserText(CQELCommandLineStrings::eDuplicateToken, argument));
            else
                appendEntry(log, parserText(CQELCommandLineStrings::eInvalidToken, argument));
            // An ignored token takes no parameters and no count applies to it.
            m_CurrentKey = "";
            m_uCurrentMinimum = 0;
            m_uCurrentMaximum = 0xFFFFFFFFu;
            continue;
        }

        const CQELTString item(argument);
        // Only the item directly after a token is taken. In "-1 a.png b.png" the last item is an
        // orphan: it is logged and dropped, and the result does not change.
        if (!m_bPreviousWasToken) {
            appendEntry(log, parserText(CQELCommandLineStrings::eOrphanedParameters, argument));
        } else if (m_CurrentKey.empty()) {
            // The item belongs to the ignored token before it: it joins that token's warning.
            if (log.GetSize() == 0)
                appendEntry(log, CQELTString());
            // The ignored token's warning is still the last entry, as nothing is logged between a
            // token and its item; "-foo 3" therefore ends up as one warning about "-foo 3".
            log[log.GetSize() - 1].append(" ").append(item);
        } else {
            StringArray* parameters = m_ArgsFound.Get(m_CurrentKey);
            const StringArray fields = commaSeparateString(item);
            if (parameters != nullptr)
                *parameters = fields;
            m_bCurrentReceived = true;
            // The limits apply to fields, not to items: "out.png" is 1 field and fails a minimum
            // of 2, and an empty item has 0 fields.
            if (fields.GetSize() < m_uCurrentMinimum) {
                appendEntry(log, parserText(CQELCommandLineStrings::eInsufficientParameters,
                                            m_CurrentKey.c_str()));
                result = false;
            } else if (fields.GetSize() > m_uCurrentMaximum) {
                appendEntry(log, parserText(CQELCommandLineStrings::eMoreParameters, m_CurrentKey.c_str()));
            }
        }
        m_bPreviousWasToken = false;
    }

    // The last option has no token after it to trigger the check, so a closing "-1" without a file
    // is caught here.
    if (!checkCurrentOptionReceived(log))
        result = false;
    return result;
}

QELCommandLineParser::StringArray QELCommandLineParser::commaSeparateString(CQELTString item)
{
    StringArray fields;
    const size_t length = item.length();
    size_t start = 0;
    // For "a,,b," (length 5) the commas at 1, 2 and 4 give "a", "" and "b"; the last comma ends
    // the item, so the loop stops there. An empty item never enters the loop and gives no fields.
    while (start < length) {
        const size_t comma = item.find_next_occurance_of(',', start);
        fields.Append(CQELTString(item, start, comma - start));
        // No further comma, or one that ends the item: no further field.
        if (comma + 1 >= length)
            break;
        start = comma + 1;
    }
    return fields;
}

bool QELCommandLineParser::wasArgFound(const CQELTString& key) const
{
    return m_ArgsFound.Exists(key);
}

// A switch that was found gives an empty list, not null, so callers must check the size before
// they index.
const QELCommandLineParser::StringArray* QELCommandLineParser::getParameters(const CQELTString& key) const
{
    return m_ArgsFound.Get(key);
}

bool QELCommandLineParser::getHelp(const CQELTString& topic, CQELTString& out) const
{
    if (topic.empty()) {
        out.append("\n").append(CQELCommandLineStrings::CStrText(CQELCommandLineStrings::eSyntax)).append("\n");
        for (unsigned i = 0; i < m_Registry.GetSize(); ++i) {
            const CommandLineArgument& row = m_Registry.GetValue(i);
            out.append("-").append(m_Registry.GetKey(i)).append(" ").append(row.syntax).append("\n");
        }
        out.append("\n").append(CQELCommandLineStrings::CStrText(CQELCommandLineStrings::ePleaseUseHelpTopic));
        return true;
    }

    // The topic is a bare key: "psnr" is found, "-psnr" is not.
    const CommandLineArgument* row = m_Registry.Get(topic);
    if (row == nullptr) {
        // The failure text goes to out as well, so the caller has something to print whatever the
        // return value.
        out.append(parserText(CQELCommandLineStrings::eCannotHelp, topic.c_str()));
        return false;
    }
    out.append("\n").append(row->title).append(":\n").append(row->description).append("\n");
    out.append(CQELCommandLineStrings::CStrText(CQELCommandLineStrings::eUsage)).append("\n");
    out.append("\t-").append(topic).append(" ").append(row->syntax).append("\n");
    out.append(CQELCommandLineStrings::CStrText(CQELCommandLineStrings::eExample)).append("\n");
    out.append("\t-").append(topic).append(" ").append(row->example);
    return true;
}
