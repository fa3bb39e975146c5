// The project file: one ini document with [project], a [scene.K] per scene, a [layer.K] per layer
// with settings, and an [N] per object followed by its [N.E] effect sections.
#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/worker_thread.h"
#include "model/effect_registry.h"
#include "model/frame_rate.h"
#include "model/group_numbering.h"
#include "model/layer.h"
#include "model/mask_scene_source.h"
#include "model/object.h"
#include "model/object_file.h"
#include "model/occupied_frames.h"
#include "model/project.h"
#include "model/scene.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cerrno>

#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Edit {

namespace {

using System::IniFile;

constexpr const char* loadPlace = "Edit::Project::loadProjectFile";

// Object sections a reading thread takes at a time.
constexpr std::size_t chunkSize = 64;

// The places in the 14 values of the camera view that the file keeps: the position and the
// fifth to seventh values.
constexpr int keptCameraValues[6] = {0, 1, 2, 4, 5, 6};

// A section counts only when it holds a key.
bool isPresent(const IniFile::SectionRef& section) { return section.size() > 0; }

std::string decimal(int value) { return std::to_string(value); }

// A number as the writer writes it in a section name: decimal digits, no sign, no leading zero.
std::optional<int> sectionNumber(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The numbered sections a document names, keys or not: the highest number of each family, and
// the names that belong to none. A family is read up to its highest number, so that a section
// that is missing or cannot be read costs only itself.
struct SectionSurvey {
    int lastScene = -1;
    int lastLayer = -1;
    int lastObject = -1;
    std::unordered_map<int, int> lastEffect; // object → its highest effect section
    std::vector<std::string> unknown;

    explicit SectionSurvey(const IniFile& document) {
        for (const auto& [name, section] : document.sections()) {
            const std::string_view text = name;
            if (text == "project") continue;
            if (text.starts_with("scene.")) {
                if (const auto k = sectionNumber(text.substr(6))) {
                    lastScene = std::max(lastScene, *k);
                    continue;
                }
            } else if (text.starts_with("layer.")) {
                if (const auto k = sectionNumber(text.substr(6))) {
                    lastLayer = std::max(lastLayer, *k);
                    continue;
                }
            } else if (const auto n = sectionNumber(text)) {
                lastObject = std::max(lastObject, *n);
                continue;
            } else if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
                const auto object = sectionNumber(text.substr(0, dot));
                const auto effect = sectionNumber(text.substr(dot + 1));
                if (object && effect) {
                    lastObject = std::max(lastObject, *object);
                    int& last = lastEffect.try_emplace(*object, -1).first->second;
                    last = std::max(last, *effect);
                    continue;
                }
            }
            unknown.push_back(name);
        }
    }
    int lastEffectOf(int object) const {
        const auto found = lastEffect.find(object);
        return found == lastEffect.end() ? -1 : found->second;
    }
};

// The sections a reading could not take, as the file names them, for the user's message.
class ReadDamage {
public:
    void note(std::string_view section) {
        if (names_.size() < listed) {
            std::string shown = "[" + std::string(section) + "]";
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20) c = '?';
            names_.push_back(std::move(shown));
        }
        ++count_;
    }
    void noteMissingEffect(const std::string& effectName) {
        std::string shown = "[" + effectName + "]";
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20) c = '?';
        if (missingEffects_.size() < listed &&
            std::find(missingEffects_.begin(), missingEffects_.end(), shown) == missingEffects_.end())
            missingEffects_.push_back(std::move(shown));
    }
    bool any() const { return count_ > 0; }
    std::string message() const {
        std::string text = objectsFailedMessage;
        text += "\n\n";
        for (std::size_t i = 0; i < names_.size(); ++i) text += (i ? " " : "") + names_[i];
        if (count_ > names_.size()) text += System::format(" (%d in all)", static_cast<int>(count_));
        if (!missingEffects_.empty()) {
            text += "\n\nnot found effect:";
            for (const auto& effect : missingEffects_) text += " " + effect;
        }
        return text;
    }

private:
    static constexpr std::size_t listed = 20;
    std::vector<std::string> names_;
    std::vector<std::string> missingEffects_;
    std::size_t count_ = 0;
};

// The effect chains of the object sections [0], [1], ... read on several threads: building the
// effects is most of a large file's reading, and each chain is read by itself. Scenes, layers,
// groups and overlaps are settled afterwards in file order. Only the sections before the first
// one whose scene is not there yet are read ahead: reading that object makes the scene, which
// masks of the objects behind it may name.
// The chains are answered by object number; an object that was not read ahead has none.
std::vector<ReadChain> readEffectChains(const Project& project, const IniFile& document, const SectionSurvey& survey) {
    std::vector<std::string> names;
    std::vector<int> numbers;
    for (int n = 0; n <= survey.lastObject; ++n) {
        std::string name = decimal(n);
        const auto section = document.getSection(name);
        if (!isPresent(section)) continue;
        try {
            if (!project.findScene(section.findValue("scene").toInt(0))) break;
        } catch (const std::exception&) {
            break;
        }
        names.push_back(std::move(name));
        numbers.push_back(n);
    }
    std::vector<ReadChain> chains(names.size());
    EffectRegistry* registry = EffectRegistry::current();
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        const ReadingProjectScope reading(project);
        for (std::size_t i; (i = next.fetch_add(chunkSize)) < names.size();) {
            const std::size_t last = std::min(names.size(), i + chunkSize);
            for (; i < last; ++i) {
                try {
                    chains[i].object = readEffectChain(document, names[i], registry, survey.lastEffectOf(numbers[i]));
                } catch (...) {
                    chains[i].error = std::current_exception();
                }
            }
        }
    };
    const std::size_t threadCount = std::min<std::size_t>(Worker::allowedCores(), names.size() / chunkSize);
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < threadCount; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads share the same work
        }
    }
    work();
    for (auto& thread : threads) thread.join();
    std::vector<ReadChain> byNumber(static_cast<std::size_t>(std::max(survey.lastObject + 1, 0)));
    for (std::size_t i = 0; i < chains.size(); ++i)
        byNumber[static_cast<std::size_t>(numbers[i])] = std::move(chains[i]);
    return byNumber;
}

// The [project] section, the scenes and the layers.
// A scene or layer section that is missing between others is noted; one that is there but does not
// read ends the reading (a project is never half loaded from a broken head).
void readHead(Project& project, const IniFile& document, ReadDamage& damage) {
    const SectionSurvey survey(document);
    const auto projectSection = document.getSection("project");
    project.path = System::FileName::expandPath(normalizeStoredPath(projectSection.findValue("file").toString("")));
    project.currentSceneNumber = projectSection.findValue("display.scene").toInt(0);

    for (int k = 0; k <= survey.lastScene; ++k) {
        const auto section = document.getIndexedSection("scene", k);
        if (!isPresent(section)) {
            damage.note("scene." + decimal(k));
            continue;
        }
        project.getScene(section.getValue("scene").toInt())->loadSceneSection(section);
    }

    for (int k = 0; k <= survey.lastLayer; ++k) {
        const auto section = document.getIndexedSection("layer", k);
        if (!isPresent(section)) {
            damage.note("layer." + decimal(k));
            continue;
        }
        auto scene = project.getScene(section.findValue("scene").toInt(0));
        const int index = section.getValue("layer").toInt();
        checkLayerIndex(index, loadPlace);
        scene->extendLayers(index);
        scene->layerEntryAt(index).layer->loadLayerSection(section);
    }
}

// Puts the objects into their scenes in file order: groups, overlaps and the focus are settled
// here, one object after another.
class ObjectSettler {
public:
    ObjectSettler(Project& project, ReadDamage& damage) : project_(project), damage_(damage) {}

    // The object of the present section `name` of the document, its chain read ahead or not.
    void settle(const IniFile& document, const std::string& name, ReadChain* chain, int lastEffect = -1) {
        const auto section = document.getSection(name);
        try {
            auto scene = project_.getScene(section.findValue("scene").toInt(0));
            auto object = loadObjectSection(*scene, document, name, numbering_, chain, lastEffect);
            if (chain) *chain = {};
            if (!occupied_.claim(scene.get(), object->layer, object->start, object->end)) {
                // Read before the removal, which takes the object off its layer.
                const int layer = object->layer;
                scene->removeNewObject(object);
                throw System::buildFormattedException(loadPlace, "object overlaps another object on its layer.",
                                                      "section=%s layer=%d frame=%d-%d", name, layer, object->start,
                                                      object->end);
            }
            if (section.findValue("focus").toInt(0) != 0) scene->focusObject = std::move(object);
        } catch (const std::exception& error) {
            damage_.note(name);
            if (const auto* missing = dynamic_cast<const MissingEffect*>(&error))
                damage_.noteMissingEffect(missing->effectName);
            System::Log::warn(loadPlace, "object dropped. [%s] %s", name, System::exceptionText(error));
        }
    }

    // False when objects or sections were dropped; the user is told which.
    bool finish() {
        for (auto& [sceneNumber, scene] : project_.scenes) scene->flushLayers();
        if (damage_.any()) postReadError(damage_.message());
        return !damage_.any();
    }

private:
    Project& project_;
    ReadDamage& damage_;
    GroupNumbering numbering_;
    OccupiedFrames occupied_;
};

// Reads the whole document into an empty project.
// False when objects were dropped.
bool readDocument(Project& project, const IniFile& document) {
    ReadDamage damage;
    readHead(project, document, damage);
    const SectionSurvey survey(document);
    // Masks of these objects name scenes of this file, not of the project still open.
    const ReadingProjectScope reading(project);
    auto chains = readEffectChains(project, document, survey);
    ObjectSettler settler(project, damage);
    for (int n = 0; n <= survey.lastObject; ++n) {
        const std::string name = decimal(n);
        if (!isPresent(document.getSection(name))) {
            System::Log::warn(loadPlace, "object dropped. [%s] the section is missing or holds no key", name);
            damage.note(name);
            continue;
        }
        const int lastEffect = survey.lastEffectOf(n);
        for (int e = 0; e < lastEffect; ++e)
            if (!isPresent(document.getIndexedSection(name, e))) damage.note(name + "." + decimal(e));
        ReadChain& ahead = chains[static_cast<std::size_t>(n)];
        settler.settle(document, name, ahead.object || ahead.error ? &ahead : nullptr, lastEffect);
    }
    for (const std::string& name : survey.unknown) {
        System::Log::warn(loadPlace, "section not read: [%s]", name);
        damage.note(name);
    }
    return settler.finish();
}

// ---- Reading a file of the writer's order part by part ----

// A file's bytes in a block of their own, laid on large pages where the system offers them: each
// fresh page costs a fault on first touch, which for a large project file took longer than the
// reading itself.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() {
        if (block_ != MAP_FAILED) ::munmap(block_, capacity_);
    }

    // False when the file cannot be read whole this way (the general reading then tries it).
    bool read(const std::string& path) {
        System::Handle handle;
        try {
            System::File::open(handle, path, System::File::Mode::Read);
        } catch (const std::exception&) {
            return false;
        }
        struct stat status {};
        if (::fstat(handle.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
        const auto size = static_cast<std::size_t>(status.st_size);
        if (size == 0) return true;
        constexpr std::size_t largePage = std::size_t{2} << 20;
        capacity_ = (size + largePage - 1) / largePage * largePage;
        block_ = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block_ == MAP_FAILED) return false;
        ::madvise(block_, capacity_, MADV_HUGEPAGE);
        char* bytes = static_cast<char*>(block_);
        while (size_ < size) {
            const ssize_t got = ::read(handle.get(), bytes + size_, size - size_);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            size_ += static_cast<std::size_t>(got);
        }
        // A file that grew while it was read is left to the general reading.
        char probe;
        return ::read(handle.get(), &probe, 1) == 0;
    }
    std::string_view text() const {
        return block_ == MAP_FAILED ? std::string_view() : std::string_view(static_cast<const char*>(block_), size_);
    }

private:
    void* block_ = MAP_FAILED;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// The text of one object: its section and its effect sections.
struct ObjectText {
    std::size_t begin = 0;
    std::size_t end = 0;
    int linesBefore = 0;
};

// Where the objects of a file lie when its sections come in the writer's order: [project], the
// [scene.K] and [layer.K] from 0 up, then [N] followed by its [N.E] for N from 0 up. Sections are
// taken one by one as the text is cut; any other order is refused, and only the whole document
// reads such a file as it should. In this order no section can be named twice.
class WritersOrder {
public:
    explicit WritersOrder(std::string_view text) : text_(text) {}

    // False when the section is out of the writer's order.
    bool take(const IniFile::SectionStart& start) {
        ++sectionCount_;
        endOwnSection(start.offset);
        if (stage_ != Stage::Objects) {
            if (stage_ == Stage::Project && start.name == "project") {
                stage_ = Stage::Scenes;
                return true;
            }
            if (stage_ <= Stage::Scenes && isNumbered(start.name, "scene.", scenes_)) {
                stage_ = Stage::Scenes;
                ++scenes_;
                return true;
            }
            if (stage_ <= Stage::Layers && isNumbered(start.name, "layer.", layers_)) {
                stage_ = Stage::Layers;
                ++layers_;
                return true;
            }
            stage_ = Stage::Objects;
            headEnd_ = start.offset;
        }
        const int next = static_cast<int>(objects_.size());
        if (isNumbered(start.name, "", next)) {
            if (next > 0) objects_.back().end = start.offset;
            objects_.push_back({start.offset, 0, start.linesBefore});
            effects_ = 0;
            ownSection_ = true;
            return true;
        }
        if (next > 0 && isObjectEffect(start.name, next - 1)) {
            ++effects_;
            return true;
        }
        return false;
    }

    // After the last section: the end of the head and the objects. False when an object's own
    // section holds no key: such a file is read as a whole document, which tells what it lost.
    bool finish(std::size_t& headEnd, std::vector<ObjectText>& objects) {
        endOwnSection(text_.size());
        if (keyless_ != noKeyless) return false;
        if (stage_ != Stage::Objects) headEnd_ = text_.size();
        if (!objects_.empty()) objects_.back().end = text_.size();
        headEnd = headEnd_;
        objects = std::move(objects_);
        return true;
    }
    int sectionCount() const { return sectionCount_; }

private:
    enum class Stage { Project, Scenes, Layers, Objects };

    // Whether the name is the prefix followed by the decimal number.
    bool isNumbered(std::string_view name, std::string_view prefix, int number) {
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
        const auto [end, error] = std::to_chars(digits_, digits_ + sizeof digits_, number);
        return name.substr(prefix.size()) == std::string_view(digits_, static_cast<std::size_t>(end - digits_));
    }
    // Whether the name is "N.E" for the object N and its next effect E.
    bool isObjectEffect(std::string_view name, int object) {
        if (objectNumber_ != object) {
            objectNumber_ = object;
            objectName_ = decimal(object) + ".";
        }
        return isNumbered(name, objectName_, effects_);
    }
    // At the start of the next section (or the text's end): whether the object section that came
    // last held a key.
    void endOwnSection(std::size_t next) {
        if (!ownSection_) return;
        ownSection_ = false;
        const ObjectText& object = objects_.back();
        const std::size_t headerEnd = std::min(text_.find('\n', object.begin), next);
        if (keyless_ == noKeyless && text_.substr(headerEnd, next - headerEnd).find('=') == std::string_view::npos)
            keyless_ = objects_.size() - 1;
    }

    static constexpr std::size_t noKeyless = static_cast<std::size_t>(-1);

    std::string_view text_;
    Stage stage_ = Stage::Project;
    int scenes_ = 0;
    int layers_ = 0;
    int effects_ = 0; // of the last object
    int sectionCount_ = 0;
    std::size_t headEnd_ = 0;
    std::vector<ObjectText> objects_;
    bool ownSection_ = false; // the last section taken is an object's own
    std::size_t keyless_ = noKeyless; // the first object whose own section holds no key
    int objectNumber_ = -1;
    std::string objectName_; // "N." of objectNumber_
    char digits_[16];
};

// Objects a reading thread takes at a time, each batch read into a small document of its own.
constexpr std::size_t batchObjects = 32;
// Batches read ahead of the one being settled, per thread: their documents are held at once.
constexpr std::size_t batchesPerThread = 2;

struct Batch {
    IniFile document;
    std::size_t first = 0;
    std::size_t count = 0;
    std::vector<ReadChain> chains; // read ahead for the first `ahead` objects
    std::size_t ahead = 0;
    std::exception_ptr failure;
    bool ready = false; // read, waiting to be settled (under the crew's lock)
};

// Helper threads that read batches ahead of the thread settling them, each keeping what it learnt
// (the shared item names and definitions it met) from batch to batch. Batch k lies in slot k of a
// ring; a helper takes the next batch while its slot is free, and the settling thread waits only for
// the batch it settles next, reading it itself when no helper took it yet. No helper waits for
// another, so one held up by a busy machine delays one batch, not a round of them. Leaving the scope
// early (an error while settling) lets the helpers finish the batch they read and joins them.
class ReadingCrew {
public:
    // `read` fills a batch whose `first` and `count` are set; it must outlive the crew.
    ReadingCrew(std::size_t helpers, std::size_t slots, std::size_t total, std::function<void(Batch&)> read)
        : ring_(std::max<std::size_t>(slots, 1)), total_(total), read_(std::move(read)) {
        for (std::size_t t = 0; t < helpers; ++t) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break; // fewer threads share the same batches
            }
        }
    }
    ReadingCrew(const ReadingCrew&) = delete;
    ReadingCrew& operator=(const ReadingCrew&) = delete;
    ~ReadingCrew() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        space_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

    // Batch `k` read, the batches before it settled and released; on this thread when no helper
    // took it yet.
    Batch& take(std::size_t k) {
        Batch& batch = ring_[k % ring_.size()];
        std::unique_lock lock(mutex_);
        if (next_ == k) {
            ++next_;
            lock.unlock();
            fill(batch, k);
            return batch;
        }
        ready_.wait(lock, [&] { return batch.ready; });
        return batch;
    }
    // Batch `k`, taken and settled, frees its slot for a later batch.
    void release(std::size_t k) {
        {
            const std::lock_guard lock(mutex_);
            ring_[k % ring_.size()].ready = false;
            settled_ = k + 1;
        }
        space_.notify_one();
    }

private:
    void fill(Batch& batch, std::size_t k) {
        batch.first = k * batchObjects;
        batch.count = std::min(batchObjects, total_ - batch.first);
        read_(batch);
    }
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            space_.wait(lock, [&] { return stopping_ || next_ >= batchCount() || next_ < settled_ + ring_.size(); });
            if (stopping_ || next_ >= batchCount()) return;
            const std::size_t k = next_++;
            Batch& batch = ring_[k % ring_.size()];
            lock.unlock();
            fill(batch, k);
            lock.lock();
            batch.ready = true;
            ready_.notify_all();
            // A slot freed while this one read: another helper may be waiting for the space.
            if (next_ < settled_ + ring_.size()) space_.notify_one();
        }
    }
    std::size_t batchCount() const { return (total_ + batchObjects - 1) / batchObjects; }

    std::vector<Batch> ring_;
    const std::size_t total_; // objects
    const std::function<void(Batch&)> read_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable space_; // a slot was freed, or the crew stops
    std::condition_variable ready_; // a batch was read
    bool stopping_ = false;
    std::size_t next_ = 0; // the first batch no thread took
    std::size_t settled_ = 0; // batches settled
};

// Reads the clean text of a file in the writer's order: the head as one small document, then the
// objects in rounds of batches, each batch's text read into its own document and its chains built
// on several threads, then settled in file order on this thread while the next round is read. What
// is read, and every message, is what reading the whole document gives; the document of the whole
// file is never made.
// False when objects were dropped.
bool readInParts(Project& project, const std::string& path, std::string_view text, std::size_t headEnd,
                 const std::vector<ObjectText>& objects) {
    ReadDamage damage;
    {
        IniFile head;
        head.loadCleanText(path, text.substr(0, headEnd), 0);
        readHead(project, head, damage);
    }
    const ReadingProjectScope reading(project);
    ObjectSettler settler(project, damage);
    EffectRegistry* registry = EffectRegistry::current();

    // As in the whole document's reading, chains are read ahead only up to the first object whose
    // scene is not there yet. Settling makes that scene while the next round is read, so the
    // readers look only at the scenes the head made, never at the project.
    std::vector<int> headScenes;
    for (const auto& [number, scene] : project.scenes) headScenes.push_back(number);
    const auto isHeadScene = [&headScenes](const IniFile::SectionRef& section) {
        try {
            const int number = section.findValue("scene").toInt(0);
            return std::find(headScenes.begin(), headScenes.end(), number) != headScenes.end();
        } catch (const std::exception&) {
            return false;
        }
    };
    // Set once a reader met an object whose chain it could not read ahead: batches read later read none.
    std::atomic<bool> aheadEnded{false};
    const auto readBatch = [&](Batch& batch, bool ahead) {
        const ReadingProjectScope scope(project);
        try {
            const ObjectText& first = objects[batch.first];
            const ObjectText& last = objects[batch.first + batch.count - 1];
            batch.document.loadCleanText(path, text.substr(first.begin, last.end - first.begin), first.linesBefore);
            batch.chains.clear();
            batch.chains.resize(batch.count);
            batch.ahead = 0;
            for (; ahead && batch.ahead < batch.count; ++batch.ahead) {
                const std::string name = decimal(static_cast<int>(batch.first + batch.ahead));
                const auto section = batch.document.getSection(name);
                if (!isPresent(section)) break;
                if (!isHeadScene(section)) {
                    aheadEnded.store(true);
                    break;
                }
                ReadChain& chain = batch.chains[batch.ahead];
                try {
                    chain.object = readEffectChain(batch.document, name, registry);
                } catch (...) {
                    chain.error = std::current_exception();
                }
            }
        } catch (...) {
            batch.failure = std::current_exception();
        }
    };

    // Settling follows the file: once an object was not read ahead, no later one is taken from
    // a reader.
    bool readingAhead = true;
    const std::size_t threadCount = Worker::allowedCores();
    ReadingCrew crew(threadCount - 1, threadCount * batchesPerThread, objects.size(),
                     [&](Batch& batch) { readBatch(batch, !aheadEnded.load()); });
    const std::size_t batchCount = (objects.size() + batchObjects - 1) / batchObjects;
    for (std::size_t k = 0; k < batchCount; ++k) {
        Batch& batch = crew.take(k);
        if (batch.failure) std::rethrow_exception(std::exchange(batch.failure, nullptr));
        for (std::size_t i = 0; i < batch.count; ++i) {
            const std::string name = decimal(static_cast<int>(batch.first + i));
            // An object section without keys ends the objects.
            if (!isPresent(batch.document.getSection(name))) return settler.finish();
            ReadChain* chain = nullptr;
            if (readingAhead && i < batch.ahead)
                chain = &batch.chains[i];
            else
                readingAhead = false;
            settler.settle(batch.document, name, chain);
        }
        batch.chains.clear();
        crew.release(k);
    }
    return settler.finish();
}

} // namespace

// ---- Layer ----

void Layer::setName(std::string text) {
    checkNameText(text, "Edit::Layer::setName");
    name = std::move(text);
}

void Layer::loadLayerSection(const IniFile::SectionRef& section) {
    std::string newName = section.findValue("name").toString("");
    checkNameText(newName, "Edit::Layer::loadLayerSection");
    const bool newLock = section.findValue("lock").toInt(0) != 0;
    const bool newHide = section.findValue("hide").toInt(0) != 0;
    name = std::move(newName);
    lock = newLock;
    hide = newHide;
}

void Layer::saveLayerSection(IniFile::Save& file, int sceneNumber, int layerIndex) const {
    file.writeValue("layer", decimal(layerIndex));
    if (sceneNumber != 0) file.writeValue("scene", decimal(sceneNumber));
    if (!name.empty()) file.writeValue("name", name);
    if (lock) file.writeValue("lock", "1");
    if (hide) file.writeValue("hide", "1");
}

// ---- Scene ----

void Scene::setName(std::string text) {
    checkNameText(text, "Edit::Scene::setName");
    name = std::move(text);
}

std::string Scene::getCameraText() const {
    bool isDefault = true;
    for (int i : keptCameraValues) isDefault = isDefault && cameraView[i] == defaultCameraView[i];
    if (isDefault) return {};
    std::string text;
    for (int i : keptCameraValues) {
        if (!text.empty()) text += ',';
        text += System::format("%f", cameraView[i]);
    }
    return text;
}

void Scene::setCameraText(std::string_view text) {
    const IniFile::VALUE value{std::string(text), nullptr, 0};
    const auto parts = value.split(",");
    if (parts.size() != 6) return;
    // All six convert or the view stays as it was: half a view would move the camera somewhere else.
    std::array<float, 6> values{};
    try {
        for (std::size_t i = 0; i < parts.size(); ++i) values[i] = parts[i].toFloat();
    } catch (const std::exception&) {
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) cameraView[keptCameraValues[i]] = values[i];
}

void Scene::loadSceneSection(const IniFile::SectionRef& section) {
    const int sceneNumber = section.getValue("scene").toInt();
    SceneValues values;
    values.name = section.findValue("name").toString("");
    if (values.name->empty()) values.name = sceneDisplayName(sceneNumber);
    values.width = section.getValue("video.width").toInt();
    values.height = section.getValue("video.height").toInt();
    values.rate = section.getValue("video.rate").toInt();
    values.scale = section.getValue("video.scale").toInt();
    values.audioRate = section.findValue("audio.rate").toInt(48000);
    const int newCursorFrame = section.findValue("cursor.frame").toInt(0);
    const int newFirstFrame = section.findValue("display.frame").toInt(0);
    const int newFirstLayer = section.findValue("display.layer").toInt(0);
    const int newZoom = section.findValue("display.zoom").toInt(zoom.get());
    const int newOrder = section.findValue("display.order").toInt(sceneNumber);
    setValues(values, "Edit::Scene::loadSceneSection",
              [&section](std::string_view key) { return section.describeKey(key); });
    cursorFrame = newCursorFrame;
    firstVisibleFrame = newFirstFrame;
    firstVisibleLayer = newFirstLayer;
    zoom = newZoom;
    displayOrder = newOrder;
    setCameraText(section.findValue("display.camera").text);
}

void Scene::saveSceneSection(IniFile::Save& file, int sectionNumber) const {
    file.writeSection(System::format("scene.%d", sectionNumber));
    file.writeValue("scene", std::to_string(number));
    if (!name.empty()) file.writeValue("name", name);
    file.writeValue("video.width", std::to_string(width));
    file.writeValue("video.height", std::to_string(height));
    file.writeValue("video.rate", std::to_string(rate_));
    file.writeValue("video.scale", std::to_string(scale_));
    file.writeValue("audio.rate", std::to_string(audioRate));
    file.writeValue("cursor.frame", std::to_string(cursorFrame));
    file.writeValue("display.frame", std::to_string(firstVisibleFrame));
    file.writeValue("display.layer", std::to_string(firstVisibleLayer));
    file.writeValue("display.zoom", std::to_string(zoom.get()));
    file.writeValue("display.order", std::to_string(displayOrder));
    file.writeValue("display.camera", getCameraText());
}

// ---- Project ----

void Project::saveProjectFile(const std::string& path) const {
    IniFile::Save file(path);
    file.writeSection("project");
    file.writeValue("file", this->path);
    file.writeValue("display.scene", decimal(currentSceneNumber));

    GroupNumbering numbering;
    int layerSections = 0;
    int objectSections = 0;
    int sceneSections = 0;
    for (const auto& scene : getSceneList()) {
        scene->saveSceneSection(file, sceneSections++);
        for (int i = 0; i <= scene->getLastLayer(); ++i) {
            const LayerEntry& entry = scene->getLayerEntry(i);
            const Layer& layer = *entry.layer;
            if (!layer.name.empty() || layer.lock || layer.hide) {
                file.writeSection(System::format("layer.%d", layerSections++));
                layer.saveLayerSection(file, scene->number, i);
            }
            for (const auto& object : entry.objects)
                saveObjectSection(file, scene->number, decimal(objectSections++), *object, numbering,
                                  scene->focusObject.get());
        }
    }
    file.close();
}

void Project::loadProjectFile(const std::string& path) {
    const std::string expanded = System::FileName::expandPath(path);
    {
        // A file that cannot be opened is an error, not an empty project; so is a folder, which
        // opens for reading like a file.
        System::Handle probe;
        System::File::open(probe, expanded, System::File::Mode::Read);
        struct stat status {};
        if (::fstat(probe.get(), &status) != 0 || !S_ISREG(status.st_mode))
            throw System::buildFormattedException(loadPlace, "failed to open file.", "%s", expanded);
    }
    Project loaded;
    bool whole = false;
    FileBytes bytes;
    std::string_view text = bytes.read(expanded) ? bytes.text() : std::string_view();
    std::string held; // the text when the block could not hold it, or when its line ends change
    if (!text.data() && System::File::readAll(expanded, held)) text = held;
    // Lines that end in a CR alone (as older editors wrote them) read as lines; a CR inside a line
    // of a file with line feeds stays part of its value.
    if (text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos) {
        if (text.data() != held.data()) held.assign(text);
        std::replace(held.begin(), held.end(), '\r', '\n');
        text = held;
    }
    WritersOrder order(text);
    std::size_t headEnd = 0;
    std::vector<ObjectText> objects;
    if (!text.empty() &&
        IniFile::scanCleanSections(text, [&order](const IniFile::SectionStart& start) { return order.take(start); }) &&
        order.finish(headEnd, objects)) {
        System::Log::verbose("System::IniFile::loadFile", "load ini file : %s (section=%d)", expanded,
                             order.sectionCount());
        whole = readInParts(loaded, expanded, text, headEnd, objects);
    } else {
        IniFile document;
        document.loadText(expanded, std::string(text));
        whole = readDocument(loaded, document);
    }
    clear();
    objectsDropped = !whole;
    this->path = std::move(loaded.path);
    currentSceneNumber = loaded.currentSceneNumber;
    scenes = std::move(loaded.scenes);
}

} // namespace Edit
