/*
 * Builds a registry of fake effects from one table of header rows. The registry's constructor
 * turns each row into a shared prototype stored by name, and the look-ups answer from that map or
 * throw. An output is chosen by the media of its source, and a definition is recognised by an
 * address that belongs to its name.
 */
#include "tests/model/fake_effects.h"

#include "foundation/exception.h"

namespace FakeEffects {

namespace {

// Fake names of our own are marked with "(fake)"; the others are the built-in names and kinds.
const Header headers[] = {
    {"動画ファイル", 1, 3, 3, nullptr, Effect::EffectKind::MovieSource},
    {"画像ファイル", 1, 1, 1},
    {"音声ファイル", 1, 2, 2},
    {"図形", 1, 1, 1},
    {"フレームバッファ", 1, 1, 1, nullptr, Effect::EffectKind::FrameBuffer},
    {"標準描画", 2, 1, 1, nullptr, Effect::EffectKind::StandardDrawing},
    {"音声再生", 2, 2, 2},
    {"映像再生", 2, 3, 3},
    {"基本出力", 2, 1, 1, nullptr, Effect::EffectKind::BasicOutput},
    {"パーティクル出力", 2, 1, 1, "図形"},
    {"音声付き出力(fake)", 2, 1, 1, "音声ファイル"}, // its default source does not take it
    {"ぼかし", 3, 1, 1},
    {"色調補正", 3, 1, 1},
    {"音量調整", 3, 2, 2},
    {"音量フェード", 3, 2, 2},
    {"並行光源(カメラ制御)", 3, 4, 4},
    {"材質設定(カメラ制御)", 3, 1, 1},
    {"両用フィルタ(fake)", 3, 3, 3},
    {"汎用フィルタ(fake)", 3, 0, 0},
    {"媒体不明の源(fake)", 1, 0, 1}, // the registry has no output for it
    {"部分フィルタ", 4, 1, 1},
    {"グループ制御", 4, 1, 1, nullptr, Effect::EffectKind::GroupControl},
    {"グループ制御(音声)", 4, 2, 2, nullptr, Effect::EffectKind::GroupAudioControl},
    {"カメラ制御", 4, 1, 4, nullptr, Effect::EffectKind::CameraControl},
    {"時間制御(オブジェクト)", 4, 3, 5, nullptr, Effect::EffectKind::TimeControl},
    {"シーンチェンジ", 4, 1, 5},
    {"不明な役割(fake)", 5, 1, 1},
};

// Stands for the definition of a source; only its address is used, as a key.
const Effect::EffectDefine* defineKey(const std::string& name) {
    // Map nodes do not move when others are added, so the address for a name stays the same for
    // the whole run. Asking for a new name inserts it.
    static std::map<std::string, int> keys;
    return reinterpret_cast<const Effect::EffectDefine*>(&keys[name]);
}

} // namespace

// The casts check no range, so the row with role 5 reaches the effect with that value.
FakeEffect::FakeEffect(const Header& header, const Effect::EffectDefine* defaultInput)
    : header(header), defaultInput(defaultInput) {
    name = header.name;
    role = static_cast<Effect::EffectRole>(header.role);
    media = static_cast<Effect::EffectMedia>(header.media);
    menuKind = static_cast<Effect::EffectMedia>(header.menuKind);
    kind = header.kind;
}

// Builds from the header and key again, so changes made to this effect's items are not carried
// over.
std::shared_ptr<Effect::EffectBase> FakeEffect::createInstance() {
    return std::make_shared<FakeEffect>(header, defaultInput);
}

FakeRegistry::FakeRegistry() {
    // A row that names a default source gets that name's key, as "パーティクル出力" gets the key of "図形";
    // the other rows get null.
    for (const auto& header : headers)
        prototypes[header.name] =
            std::make_shared<FakeEffect>(header, header.defaultInput ? defineKey(header.defaultInput) : nullptr);
    Edit::EffectRegistry::setCurrent(this);
}

// Leaves no current registry; one that was installed earlier is not brought back.
FakeRegistry::~FakeRegistry() { Edit::EffectRegistry::setCurrent(nullptr); }

// Returns the shared prototype itself, so a change to it shows in later look-ups.
std::shared_ptr<Effect::EffectBase> FakeRegistry::findEffect(const std::string& name) {
    auto it = prototypes.find(name);
    if (it == prototypes.end())
        throw System::buildMessageException("Effect::EffectService::findEffect", "not found effect.", name);
    return it->second;
}

std::shared_ptr<Effect::EffectBase> FakeRegistry::getOutputEffect(const Effect::EffectBase& source) {
    switch (source.media) {
    case Effect::EffectMedia::Video:
        // Comparing through string_view compares the text. "フレームバッファ" gets "基本出力", other video
        // sources "標準描画".
        return findEffect(std::string_view(source.name) == "フレームバッファ" ? "基本出力" : "標準描画");
    case Effect::EffectMedia::Audio: return findEffect("音声再生");
    case Effect::EffectMedia::VideoAudio: return findEffect("映像再生");
    default:
        throw System::buildMessageException("Effect::EffectService::getOutputEffect", "invalid input effect type.");
    }
}

// Compares the address of the definition with the key of each row, without reading the definition.
std::shared_ptr<Effect::EffectBase> FakeRegistry::getPrototype(const Effect::EffectDefine& define) {
    for (const auto& header : headers)
        if (defineKey(header.name) == &define) return findEffect(header.name);
    throw System::buildMessageException("FakeRegistry::getPrototype", "not found effect.");
}

// The override wins whatever prototype is asked for. The result is a reference, so its owner has
// to outlive the use.
const Effect::EffectBase& FakeRegistry::loadDefaultSetting(const std::shared_ptr<Effect::EffectBase>& prototype) {
    return defaultSettingOverride ? *defaultSettingOverride : *prototype;
}

// Gives the concrete type for a test to modify. An unknown name throws std::out_of_range here, not
// the exception of findEffect.
FakeEffect& FakeRegistry::prototype(const std::string& name) { return *prototypes.at(name); }

} // namespace FakeEffects
