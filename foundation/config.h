#pragma once
// A group of user settings bound to one section of the main ini document: each parameter ties one
// key to a member variable of the owner, with a default. The owner loads the group once in its
// constructor and binds it to the document; the group writes the variables back when it is
// destroyed (or by destroySection()). Nothing is written in between: code reads and changes the
// variables directly.
//
// Declare the variables before the group, so that they still exist while the group saves them:
//
//   int maxViewLine = 200;
//   System::Config config{"Logger"};
//   ...
//   config.addInt("MaxViewLine", maxViewLine, 200);
//   config.load(mainIni);
//   config.bind(mainIni);
//
// Numbers are read and written without regard to the locale.
#include "foundation/ini_file.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace System {

// The C conversions' reading of a number without raising: leading white space skipped, an optional
// sign, the longest number at the start, text behind it ignored; false when there is no number or
// it is out of range. The decimal point is always ".".
bool parseIntPrefix(std::string_view text, int& out);
bool parseFloatPrefix(std::string_view text, float& out);
bool parseDoublePrefix(std::string_view text, double& out);

class Config {
public:
    class Parameter {
    public:
        explicit Parameter(std::string key) : key_(std::move(key)) {}
        virtual ~Parameter() = default;
        Parameter(const Parameter&) = delete;
        Parameter& operator=(const Parameter&) = delete;

        // Sets the variable from a stored value; false when the text does not read, leaving the
        // variable for reset().
        virtual bool parse(const IniFile::VALUE& value) = 0;
        // The variable's text form.
        virtual void format(std::string& text) const = 0;
        // The variable back to its default.
        virtual void reset() = 0;

        const std::string& key() const { return key_; }

    private:
        std::string key_;
    };

    // A parameter bound to a variable of type T.
    template <typename T>
    class Bound : public Parameter {
    public:
        Bound(std::string key, T& variable, T defaultValue)
            : Parameter(std::move(key)), variable_(variable), default_(std::move(defaultValue)) {}
        void reset() override { variable_ = default_; }

    protected:
        T& variable_;
        T default_;
    };

    // Decimal: leading white space skipped, the longest number at the start, text behind it ignored.
    class Int : public Bound<int> {
    public:
        using Bound::Bound;
        bool parse(const IniFile::VALUE& value) override;
        void format(std::string& text) const override;
    };

    // Read like Int with a decimal fraction and exponent; written with "%f" (six decimals).
    class Float : public Bound<float> {
    public:
        using Bound::Bound;
        bool parse(const IniFile::VALUE& value) override;
        void format(std::string& text) const override;
    };

    // UTF-8 text; an empty value reads as the empty text (only a missing key gives the default).
    class String : public Bound<std::string> {
    public:
        using Bound::Bound;
        bool parse(const IniFile::VALUE& value) override;
        void format(std::string& text) const override;
    };

    // A group without a section name is never loaded or saved.
    explicit Config(std::string section);
    // Saves into the bound document, if any (failures are logged), then frees the parameters.
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Registration order is the order of loading and saving.
    Int& addInt(std::string key, int& variable, int defaultValue);
    Float& addFloat(std::string key, float& variable, float defaultValue);
    String& addString(std::string key, std::string& variable, std::string defaultValue);

    // Fills every variable from the document; a missing section, a missing key or a value that
    // does not read gives the default. Nothing is logged.
    void load(const IniFile& ini);
    // Writes every variable into the document (in memory), creating the section and keys.
    void save(IniFile& ini) const;

    // The document that destroySection() and the destructor save into; it must outlive the group.
    void bind(IniFile& ini);
    // What every owner does when it is built: load from the main ini and write back into it later.
    void attach(IniFile& ini) {
        load(ini);
        bind(ini);
    }
    // Saves into the bound document and forgets it.
    void destroySection();
    // Saves every bound group of the process into its document now, the last bound first as their
    // owners' destruction would: for an exit that cannot wait until the owners go.
    static void saveAllBound();

    const std::string& section() const { return section_; }
    const std::vector<std::unique_ptr<Parameter>>& parameters() const { return parameters_; }

private:
    template <typename P, typename T>
    P& add(std::string key, T& variable, T defaultValue);

    std::string section_;
    std::vector<std::unique_ptr<Parameter>> parameters_;
    IniFile* bound_ = nullptr;
};

} // namespace System
