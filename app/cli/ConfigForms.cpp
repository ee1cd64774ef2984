/*
 * Converts a replication configuration between its in-memory form and two written forms, a
 * line-based text and JSON. ParseConfiguration picks the reader by the first non-blank character.
 * A '{' goes through TJsonReader, which builds a tree of TJson values, and then TJsonConfig, which
 * maps that tree onto databases, flows and items. Anything else goes to TTextReader, which reads
 * one statement per line and hangs table, column, link, condition, rule and generator lines on the
 * latest flow, table or item. ConfigurationText and ConfigurationJson write the two forms back,
 * converting the configuration's Windows-1251 texts to UTF-8 on the way out and back on the way
 * in.
 */
#include "app/cli/ConfigForms.h"

#include <cctype>
#include <map>
#include <memory>
#include <sstream>
#include <variant>

#include "app/cli/CliCommon.h"
#include "fib/CodePage1251.h"

namespace cli {

using namespace quillon::config;

namespace {

// --- Text --------------------------------------------------------------------------------

// A name that can stand without quotes: letters, digits, '_' and '$' of ASCII.
bool IsBare(const std::string& text) {
    // Empty text is never bare, so an empty name is always written as a quoted text and still
    // counts as one word when read back.
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!(std::isalnum(c) || c == '_' || c == '$')) return false;
    return true;
}

// The stored text is Windows-1251; it is turned into UTF-8 before quoting, because the written
// configuration is read back as UTF-8.
std::string Quote(const std::string& win1251) {
    return quotedtext::Quoted(fib::Win1251ToUtf8(win1251), quotedtext::TForm::ConfigText);
}

// For example, DD_REPL_ITEMS is written as it stands, while a name with a space or a non-ASCII
// letter is quoted.
std::string Name(const std::string& win1251) { return IsBare(win1251) ? win1251 : Quote(win1251); }

// The words of one line: bare words and quoted texts; a '#' outside quotes ends the line.
std::vector<std::string> Words(const std::string& line, int number) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Carriage returns separate words like blanks, so a file with CRLF line ends reads the
        // same as one with LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string word;
            ++i;
            for (;; ++i) {
                if (i >= line.size()) throw CliFailure("line " + std::to_string(number) + ": a quoted text does not end");
                if (line[i] == '"') break;
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char e = line[++i];
                    word += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                } else {
                    word += line[i];
                }
            }
            // Steps past the closing quote so the next word starts after it.
            ++i;
            words.push_back(word);
        } else {
            std::string word;
            // A bare word also ends at a quote or '#', so a"b" gives the two words a and b, and
            // 'table T#x' gives table and T.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' && line[i] != '#')
                word += line[i++];
            words.push_back(word);
        }
    }
    return words;
}

// Reads the text form statement by statement; FTable and FItem remember where the next column or
// item line belongs.
class TTextReader {
public:
    TConfiguration Read(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Line numbers count from 1, matching what an editor shows in the error messages.
            ++FLine;
            FWords = Words(line, FLine);
            // Blank lines and lines holding only a '#' comment are skipped.
            if (!FWords.empty()) Statement();
        }
        return FCfg;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw CliFailure("line " + std::to_string(FLine) + ": " + what);
    }
    // The bounds include the statement word itself, so 'database 1 Main' has three words.
    void Count(std::size_t low, std::size_t high, const char* form) const {
        if (FWords.size() < low || FWords.size() > high) Fail(std::string("expected ") + form);
    }
    int Number(std::size_t at) const {
        const std::string& w = FWords[at];
        // At most nine digits keeps std::stoi within int range (999999999); signs are refused, so
        // no id is negative.
        if (w.empty() || w.size() > 9 || w.find_first_not_of("0123456789") != std::string::npos)
            Fail("\"" + w + "\" is not a whole number");
        return std::stoi(w);
    }
    // Words are UTF-8 as read; the configuration keeps Windows-1251.
    std::string Text(std::size_t at) const { return fib::Utf8ToWin1251(FWords[at]); }

    void Statement() {
        const std::string& kind = FWords[0];
        if (kind == "database") {
            Count(3, 3, "database ID NAME");
            FCfg.Databases.push_back({Number(1), Text(2)});
        } else if (kind == "flow") {
            Count(3, 3, "flow ID NAME");
            FCfg.Flows.push_back({Number(1), Text(2), {}});
            FTable = nullptr;
            FItem = nullptr;
        } else if (kind == "table") {
            Count(2, 2, "table NAME");
            // A table after an item is refused until a new flow statement clears the item.
            if (FCfg.Flows.empty() || FItem) Fail("a table belongs under a flow");
            FCfg.Flows.back().Tables.push_back({Text(1), {}});
            FTable = &FCfg.Flows.back().Tables.back();
        } else if (kind == "column") {
            if (!FTable) Fail("a column belongs under a table");
            // Two words give a column without lookup; otherwise exactly five words are needed, as
            // in 'column CLIENT_ID lookup CLIENTS ID'.
            if (FWords.size() == 2) {
                FTable->Columns.push_back({Text(1), {}});
            } else {
                Count(5, 5, "column NAME [lookup TABLE FIELD]");
                if (FWords[2] != "lookup") Fail("expected column NAME [lookup TABLE FIELD]");
                FTable->Columns.push_back({Text(1), {Text(3), Text(4)}});
            }
        } else if (kind == "item") {
            // For example, 'item 3 "Shop to office" sender 1 receiver 2' gives Id 3, Sender 1 and
            // Receiver 2.
            Count(7, 7, "item ID NAME sender ID receiver ID");
            if (FWords[3] != "sender" || FWords[5] != "receiver") Fail("expected item ID NAME sender ID receiver ID");
            TItemRow item;
            item.Id = Number(1);
            item.Name = Text(2);
            item.Sender = Number(4);
            item.Receiver = Number(6);
            FCfg.Items.push_back(std::move(item));
            FItem = &FCfg.Items.back();
            // Clearing the table makes a column line after an item fail instead of joining a table
            // of the earlier flow.
            FTable = nullptr;
        } else if (kind == "link" || kind == "condition" || kind == "rule" || kind == "generator") {
            if (!FItem) Fail(std::string("a ") + kind + " belongs under an item");
            if (kind == "link") {
                Count(2, 2, "link FLOW_ID");
                FItem->Flows.push_back(Number(1));
            } else if (kind == "condition") {
                Count(3, 3, "condition TABLE TEXT");
                FItem->Conditions.push_back({Text(1), Text(2)});
            } else if (kind == "generator") {
                Count(2, 2, "generator NAME");
                FItem->Generators.push_back(Text(1));
            } else {
                // Two words give a rule with an empty table name, which stands for every table;
                // three name the table. The rule word itself is not checked here.
                Count(2, 3, "rule [TABLE] sender|receiver|hold");
                if (FWords.size() == 2)
                    FItem->Rules.push_back({"", Text(1)});
                else
                    FItem->Rules.push_back({Text(1), Text(2)});
            }
        } else {
            Fail("unknown statement \"" + kind + "\"");
        }
    }

    // The configuration built so far, returned by Read.
    TConfiguration FCfg;
    // Words of the line being read; Statement and its helpers index into it.
    std::vector<std::string> FWords;
    // Number of the current line, used in every error message.
    int FLine = 0;
    // Table that the next column statement joins, or null.
    TTableRow* FTable = nullptr;
    // Item that the next link, condition, rule or generator statement joins, or null.
    TItemRow* FItem = nullptr;
};

// --- JSON --------------------------------------------------------------------------------

struct TJson;
using TJsonObject = std::map<std::string, TJson>;
using TJsonArray = std::vector<TJson>;
// JSON null is std::monostate and every number is a double; arrays and objects are held by
// shared_ptr because TJson is still incomplete where the variant is declared.
struct TJson {
    std::variant<std::monostate, bool, double, std::string, std::shared_ptr<TJsonArray>, std::shared_ptr<TJsonObject>> V;
};

// Recursive descent parser over a UTF-8 text; FText is a reference, so the text must outlive the
// reader.
class TJsonReader {
public:
    explicit TJsonReader(const std::string& text) : FText(text) {}
    // The whole text must be one value, with only whitespace after it.
    TJson Document() {
        TJson value = Value();
        Blank();
        if (FAt != FText.size()) Fail("text after the end of the document");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        // The line of the error is found by counting newlines before the current position.
        int line = 1;
        for (std::size_t i = 0; i < FAt && i < FText.size(); ++i) line += FText[i] == '\n';
        throw CliFailure("line " + std::to_string(line) + ": " + what);
    }
    void Blank() {
        while (FAt < FText.size() && std::isspace(static_cast<unsigned char>(FText[FAt]))) ++FAt;
    }
    // Skips whitespace before looking, so callers never skip it themselves.
    bool Take(char c) {
        Blank();
        if (FAt < FText.size() && FText[FAt] == c) {
            ++FAt;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail(std::string("expected \"") + c + "\"");
    }
    // Matches at the current position without skipping whitespace; Value has already done that.
    bool Word(const char* w) {
        const std::string word(w);
        if (FText.compare(FAt, word.size(), word) != 0) return false;
        FAt += word.size();
        return true;
    }
    // Encodes a code point in one to four bytes by its range; for example 0x44F becomes 0xD1 0x8F.
    static void PutUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    unsigned Hex4() {
        // The digits are checked before std::stoul, so a bad escape becomes a line-numbered
        // CliFailure.
        if (FAt + 4 > FText.size()) Fail("a \\u escape needs four hexadecimal digits");
        const std::string digits = FText.substr(FAt, 4);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            Fail("a \\u escape needs four hexadecimal digits");
        FAt += 4;
        return static_cast<unsigned>(std::stoul(digits, nullptr, 16));
    }
    // Called after the opening quote is consumed; returns after the closing one.
    std::string String() {
        std::string out;
        for (;;) {
            if (FAt >= FText.size()) Fail("a string does not end");
            const char c = FText[FAt++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (FAt >= FText.size()) Fail("a string does not end");
            const char e = FText[FAt++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned code = Hex4();
                if (code >= 0xD800 && code < 0xDC00 && Word("\\u")) code = 0x10000 + ((code - 0xD800) << 10) + (Hex4() - 0xDC00);
                PutUtf8(out, code);
                break;
            }
            default: out += e;
            }
        }
    }
    // Chooses the kind of value from its first character; literals and numbers are tried last.
    TJson Value() {
        Blank();
        if (FAt >= FText.size()) Fail("the document ends early");
        const char c = FText[FAt];
        if (c == '{') {
            ++FAt;
            auto object = std::make_shared<TJsonObject>();
            if (!Take('}')) {
                do {
                    Expect('"');
                    const std::string key = String();
                    Expect(':');
                    (*object)[key] = Value();
                } while (Take(','));
                Expect('}');
            }
            return {object};
        }
        if (c == '[') {
            ++FAt;
            auto array = std::make_shared<TJsonArray>();
            if (!Take(']')) {
                do array->push_back(Value());
                while (Take(','));
                Expect(']');
            }
            return {array};
        }
        if (c == '"') {
            ++FAt;
            return {String()};
        }
        if (Word("true")) return {true};
        if (Word("false")) return {false};
        if (Word("null")) return {};
        std::size_t used = 0;
        try {
            // std::stod reads from at most the next 40 characters and FAt moves by the count it
            // used; any exception from it becomes "expected a value".
            const double number = std::stod(FText.substr(FAt, 40), &used);
            FAt += used;
            return {number};
        } catch (const std::exception&) {
            Fail("expected a value");
        }
    }

    const std::string& FText;
    std::size_t FAt = 0;
};

// Reads the configuration out of a parsed JSON document.
class TJsonConfig {
public:
    // A missing or null array counts as empty, so '{}' gives an empty configuration.
    TConfiguration Read(const TJson& doc) {
        TConfiguration cfg;
        const TJsonObject& root = Object(doc, "the document");
        for (const TJson& d : Array(root, "databases")) {
            const TJsonObject& o = Object(d, "a database");
            cfg.Databases.push_back({Int(o, "id"), Text(o, "name")});
        }
        for (const TJson& f : Array(root, "flows")) {
            const TJsonObject& o = Object(f, "a flow");
            TFlowRow flow{Int(o, "id"), Text(o, "name"), {}};
            for (const TJson& t : Array(o, "tables")) {
                const TJsonObject& to = Object(t, "a table");
                TTableRow table{Text(to, "name"), {}};
                for (const TJson& c : Array(to, "columns")) {
                    const TJsonObject& co = Object(c, "a column");
                    TColumnRow column{Text(co, "name"), {}};
                    // A lookup that is absent or null leaves the column without one; its table and
                    // field may each be missing.
                    if (co.count("lookup") && !std::holds_alternative<std::monostate>(co.at("lookup").V)) {
                        const TJsonObject& lo = Object(co.at("lookup"), "a lookup");
                        column.Lookup = {Text(lo, "table", true), Text(lo, "field", true)};
                    }
                    table.Columns.push_back(column);
                }
                flow.Tables.push_back(table);
            }
            cfg.Flows.push_back(flow);
        }
        for (const TJson& i : Array(root, "items")) {
            const TJsonObject& o = Object(i, "an item");
            TItemRow item;
            item.Id = Int(o, "id");
            item.Name = Text(o, "name");
            item.Sender = Int(o, "sender");
            item.Receiver = Int(o, "receiver");
            for (const TJson& f : Array(o, "flows")) item.Flows.push_back(Whole(f, "a linked flow"));
            for (const TJson& c : Array(o, "conditions")) {
                const TJsonObject& co = Object(c, "a condition");
                item.Conditions.push_back({Text(co, "table"), Text(co, "text", true)});
            }
            for (const TJson& r : Array(o, "rules")) {
                const TJsonObject& ro = Object(r, "a rule");
                item.Rules.push_back({Text(ro, "table", true), Text(ro, "rule")});
            }
            for (const TJson& g : Array(o, "generators")) {
                const std::string* name = std::get_if<std::string>(&g.V);
                if (!name) throw CliFailure("a generator must be a JSON string");
                item.Generators.push_back(fib::Utf8ToWin1251(*name));
            }
            cfg.Items.push_back(item);
        }
        return cfg;
    }

private:
    // Each caller passes a description such as "a flow", which names the place in the error.
    static const TJsonObject& Object(const TJson& v, const std::string& what) {
        if (auto p = std::get_if<std::shared_ptr<TJsonObject>>(&v.V)) return **p;
        throw CliFailure(what + " must be a JSON object");
    }
    static const TJsonArray& Array(const TJsonObject& o, const std::string& key) {
        // One shared empty array stands for a missing or null key, so the reference returned stays
        // valid.
        static const TJsonArray none;
        const auto found = o.find(key);
        if (found == o.end() || std::holds_alternative<std::monostate>(found->second.V)) return none;
        if (auto p = std::get_if<std::shared_ptr<TJsonArray>>(&found->second.V)) return **p;
        throw CliFailure("\"" + key + "\" must be a JSON array");
    }
    static int Whole(const TJson& v, const std::string& what) {
        const double* d = std::get_if<double>(&v.V);
        // Only values that survive a round trip through int are accepted: 3.0 gives 3, 3.5 is
        // refused.
        if (!d || *d != static_cast<double>(static_cast<int>(*d))) throw CliFailure(what + " must be a whole number");
        return static_cast<int>(*d);
    }
    static int Int(const TJsonObject& o, const std::string& key) {
        const auto found = o.find(key);
        if (found == o.end()) throw CliFailure("\"" + key + "\" is missing");
        return Whole(found->second, "\"" + key + "\"");
    }
    // With optional set, a missing or null key gives an empty text; otherwise it is an error.
    static std::string Text(const TJsonObject& o, const std::string& key, bool optional = false) {
        const auto found = o.find(key);
        if (found == o.end() || std::holds_alternative<std::monostate>(found->second.V)) {
            if (optional) return {};
            throw CliFailure("\"" + key + "\" is missing");
        }
        const std::string* s = std::get_if<std::string>(&found->second.V);
        if (!s) throw CliFailure("\"" + key + "\" must be a string");
        return fib::Utf8ToWin1251(*s);
    }
};

// JSON string of a Windows-1251 text, converted to UTF-8 first.
std::string J(const std::string& win1251) { return JsonString(fib::Win1251ToUtf8(win1251)); }

}  // namespace

// Writes statements in the order TTextReader needs: databases, then each flow with its tables and
// columns, then each item with its lines. Database, flow and item names and condition texts are
// always quoted; table, column and generator names only when not bare.
std::string ConfigurationText(const TConfiguration& cfg) {
    std::ostringstream out;
    out << "# Quillon configuration\n";
    if (!cfg.Databases.empty()) out << "\n";
    for (const auto& d : cfg.Databases) out << "database " << d.Id << " " << Quote(d.Name) << "\n";
    for (const auto& f : cfg.Flows) {
        out << "\nflow " << f.Id << " " << Quote(f.Name) << "\n";
        for (const auto& t : f.Tables) {
            out << "  table " << Name(t.Name) << "\n";
            for (const auto& c : t.Columns) {
                out << "    column " << Name(c.Name);
                // A lookup is written when either part is set; an empty part is written as a
                // quoted empty text, so the line still has the five words the reader demands.
                if (!c.Lookup.Table.empty() || !c.Lookup.Field.empty())
                    out << " lookup " << Name(c.Lookup.Table) << " " << Name(c.Lookup.Field);
                out << "\n";
            }
        }
    }
    for (const auto& i : cfg.Items) {
        out << "\nitem " << i.Id << " " << Quote(i.Name) << " sender " << i.Sender << " receiver " << i.Receiver << "\n";
        for (int f : i.Flows) out << "  link " << f << "\n";
        for (const auto& c : i.Conditions) out << "  condition " << Name(c.Table) << " " << Quote(c.Text) << "\n";
        // An empty table is left out, giving the two-word form that the reader takes as a rule for
        // every table; the rule word is written unquoted.
        for (const auto& r : i.Rules) out << "  rule " << (r.Table.empty() ? "" : Name(r.Table) + " ") << r.Rule << "\n";
        for (const auto& g : i.Generators) out << "  generator " << Name(g) << "\n";
    }
    return out.str();
}

// Writes the JSON by hand, so empty lists come out as [] on one line and items always carry all
// four lists.
std::string ConfigurationJson(const TConfiguration& cfg) {
    std::ostringstream out;
    out << "{\n  \"databases\": [";
    for (std::size_t i = 0; i < cfg.Databases.size(); ++i)
        out << (i ? "," : "") << "\n    {\"id\": " << cfg.Databases[i].Id << ", \"name\": " << J(cfg.Databases[i].Name) << "}";
    out << (cfg.Databases.empty() ? "" : "\n  ") << "],\n  \"flows\": [";
    for (std::size_t i = 0; i < cfg.Flows.size(); ++i) {
        const auto& f = cfg.Flows[i];
        out << (i ? "," : "") << "\n    {\"id\": " << f.Id << ", \"name\": " << J(f.Name) << ", \"tables\": [";
        for (std::size_t t = 0; t < f.Tables.size(); ++t) {
            out << (t ? "," : "") << "\n      {\"name\": " << J(f.Tables[t].Name) << ", \"columns\": [";
            const auto& columns = f.Tables[t].Columns;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                out << (c ? ", " : "") << "{\"name\": " << J(columns[c].Name);
                // The lookup key is written only when the column has one, matching TJsonConfig,
                // which reads a missing lookup as none.
                if (!columns[c].Lookup.Table.empty() || !columns[c].Lookup.Field.empty())
                    out << ", \"lookup\": {\"table\": " << J(columns[c].Lookup.Table) << ", \"field\": " << J(columns[c].Lookup.Field)
                        << "}";
                out << "}";
            }
            out << "]}";
        }
        out << (f.Tables.empty() ? "" : "\n    ") << "]}";
    }
    out << (cfg.Flows.empty() ? "" : "\n  ") << "],\n  \"items\": [";
    for (std::size_t n = 0; n < cfg.Items.size(); ++n) {
        const auto& i = cfg.Items[n];
        out << (n ? "," : "") << "\n    {\"id\": " << i.Id << ", \"name\": " << J(i.Name) << ", \"sender\": " << i.Sender
            << ", \"receiver\": " << i.Receiver << ", \"flows\": [";
        for (std::size_t f = 0; f < i.Flows.size(); ++f) out << (f ? ", " : "") << i.Flows[f];
        out << "],\n     \"conditions\": [";
        for (std::size_t c = 0; c < i.Conditions.size(); ++c)
            out << (c ? ", " : "") << "{\"table\": " << J(i.Conditions[c].Table) << ", \"text\": " << J(i.Conditions[c].Text) << "}";
        out << "],\n     \"rules\": [";
        for (std::size_t r = 0; r < i.Rules.size(); ++r)
            out << (r ? ", " : "") << "{" << (i.Rules[r].Table.empty() ? "" : "\"table\": " + J(i.Rules[r].Table) + ", ")
                << "\"rule\": " << J(i.Rules[r].Rule) << "}";
        out << "],\n     \"generators\": [";
        for (std::size_t g = 0; g < i.Generators.size(); ++g) out << (g ? ", " : "") << J(i.Generators[g]);
        out << "]}";
    }
    out << (cfg.Items.empty() ? "" : "\n  ") << "]\n}\n";
    return out.str();
}

TConfiguration ParseConfiguration(const std::string& utf8) {
    // Empty or blank input goes to the text reader and gives an empty configuration.
    const std::size_t first = utf8.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && utf8[first] == '{') return TJsonConfig().Read(TJsonReader(utf8).Document());
    return TTextReader().Read(utf8);
}

}  // namespace cli
