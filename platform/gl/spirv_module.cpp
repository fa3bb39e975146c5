/*
 * Rewrites SPIR-V shader modules into a form that OpenGL can load and gathers reflection data on
 * the way. The binary is split into one word vector per instruction, edited in place and joined
 * again, so the passes share a single mutable instruction list and find things in it by linear
 * search. On construction the semantics are pulled out first, because interface placement needs
 * them after their decorations are gone; then textures and samplers are merged, HLSL buffers are
 * laid out, and resources are reflected last so that they show the final offsets. The result is
 * stored, and specialising it for particular storage image formats parses that stored result
 * afresh and leaves it untouched.
 */
#include "platform/gl/spirv_module.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

namespace Gl {
namespace {

using Inst = std::vector<std::uint32_t>;

// Opcodes, decorations and enumerants of SPIR-V that the rewrite touches.
namespace Op {
constexpr unsigned Name = 5, Extension = 10, EntryPoint = 15, ExecutionMode = 16, TypeVoid = 19, TypeInt = 21,
                   TypeFloat = 22, TypeVector = 23, TypeMatrix = 24, TypeImage = 25, TypeSampler = 26,
                   TypeSampledImage = 27, TypeArray = 28, TypeStruct = 30, TypePointer = 32, TypeForwardPointer = 39,
                   Constant = 43, Function = 54, Variable = 59, Load = 61, Decorate = 71, MemberDecorate = 72,
                   VectorShuffle = 79, CompositeConstruct = 80, CompositeExtract = 81, CopyObject = 83,
                   SampledImage = 86, ImageRead = 98, ImageWrite = 99, Image = 100, DecorateId = 332,
                   DecorateString = 5632, MemberDecorateString = 5633;
} // namespace Op
namespace Decoration {
constexpr unsigned Block = 2, RowMajor = 4, ArrayStride = 6, MatrixStride = 7, BuiltIn = 11, Location = 30, Index = 32,
                   Binding = 33, DescriptorSet = 34, Offset = 35, UserSemantic = 5635;
} // namespace Decoration
constexpr unsigned BuiltInFragCoord = 15;
constexpr unsigned StorageUniformConstant = 0, StorageInput = 1, StorageUniform = 2, StorageOutput = 3;
constexpr unsigned ModelVertex = 0, ModelFragment = 4;
constexpr unsigned ModeOriginUpperLeft = 7, ModeOriginLowerLeft = 8, ModeLocalSize = 17;
// First word of a module. One written in the opposite byte order reads as a different number, so
// the parser rejects it too.
constexpr std::uint32_t Magic = 0x07230203;

// The low half of an instruction's first word is the opcode, the high half its length in words. An
// emptied instruction gives 0, which matches none of the opcodes above.
unsigned opcode(const Inst& inst) { return inst.empty() ? 0 : inst[0] & 0xFFFF; }
// The stored length counts the first word as well: a decoration with three operands gets 4 << 16 |
// 71. Code that appends words afterwards has to rebuild that first word.
Inst make(unsigned op, std::initializer_list<std::uint32_t> operands) {
    Inst inst{static_cast<std::uint32_t>((operands.size() + 1) << 16 | op)};
    inst.insert(inst.end(), operands);
    return inst;
}
// Opcodes 19 to 39 are the type declarations. Of the constants only the plain one (43) counts, so
// composite constants are not found by Module::definition().
bool isTypeDeclaration(unsigned op) { return (op >= 19 && op <= 39) || op == Op::Constant; }

// Strings are packed four bytes to a word, lowest byte first. Reading ends at the terminating
// zero, or at the end of the instruction if there is none.
std::string readString(const Inst& inst, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < inst.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            char c = static_cast<char>((inst[i] >> (8 * b)) & 0xFF);
            if (c == '\0') {
                return text;
            }
            text += c;
        }
    }
    return text;
}
// The terminator needs a byte of its own, so "abc" takes 3 / 4 + 1 = 1 word but "main" takes 4 / 4
// + 1 = 2, the second word being all padding.
std::size_t stringWords(const std::string& text) { return text.size() / 4 + 1; }

// A parsed module: the five header words and the instructions in file order. Methods that insert
// or move instructions shift indices and may reallocate the list, so pointers and references into
// `insts` must not be used after them; callers copy out what they need first.
struct Module {
    std::array<std::uint32_t, 5> header{};
    std::vector<Inst> insts;

    explicit Module(const std::vector<std::uint32_t>& words) {
        if (words.size() < 5 || words[0] != Magic) {
            throw SpirvError("not a SPIR-V module");
        }
        std::copy_n(words.begin(), 5, header.begin());
        for (std::size_t at = 5; at < words.size();) {
            std::size_t count = words[at] >> 16;
            // A length of zero would never advance `at` and loop for ever; a length past the end
            // would copy words beyond the input.
            if (count == 0 || at + count > words.size()) {
                throw SpirvError("truncated SPIR-V instruction");
            }
            insts.emplace_back(words.begin() + at, words.begin() + at + count);
            at += count;
        }
    }
    std::vector<std::uint32_t> assemble() const {
        std::vector<std::uint32_t> words(header.begin(), header.end());
        for (const Inst& inst : insts) {
            words.insert(words.end(), inst.begin(), inst.end());
        }
        return words;
    }
    // Header word 3 is the id bound, one more than the highest id in use. Handing out the old
    // bound and raising it gives a fresh id and keeps the header valid for assemble().
    std::uint32_t newId() { return header[3]++; }

    // Finds a type, plain constant or global variable by its result id, or returns null. The
    // search stops at the first function, so values computed in function bodies are not found. The
    // pointer refers into `insts` and lasts only until the list changes.
    const Inst* definition(std::uint32_t id) const {
        for (const Inst& inst : insts) {
            if (opcode(inst) == Op::Function) {
                break;
            }
            if ((isTypeDeclaration(opcode(inst)) || opcode(inst) == Op::Variable) && inst.size() > 1) {
                // Variables and constants carry their result type in word 1 and their id in word
                // 2; type declarations have no result type, so their id is word 1.
                std::uint32_t result = opcode(inst) == Op::Variable || opcode(inst) == Op::Constant ? inst[2] : inst[1];
                if (result == id) {
                    return &inst;
                }
            }
        }
        return nullptr;
    }
    // Tells an absent decoration (nullopt) from one without an operand (0), which lets callers
    // test flags such as Block by presence alone.
    std::optional<std::uint32_t> decoration(std::uint32_t id, unsigned which) const {
        for (const Inst& inst : insts) {
            if (opcode(inst) == Op::Decorate && inst.size() >= 3 && inst[1] == id && inst[2] == which) {
                return inst.size() > 3 ? inst[3] : 0;
            }
        }
        return std::nullopt;
    }
    // Same convention as decoration(), for one member of a structure: a flag such as RowMajor
    // yields 0 when present and nullopt when absent.
    std::optional<std::uint32_t> memberDecoration(std::uint32_t id, std::uint32_t member, unsigned which) const {
        for (const Inst& inst : insts) {
            if (opcode(inst) == Op::MemberDecorate && inst.size() >= 4 && inst[1] == id && inst[2] == member &&
                inst[3] == which) {
                return inst.size() > 4 ? inst[4] : 0;
            }
        }
        return std::nullopt;
    }
    std::string name(std::uint32_t id) const {
        for (const Inst& inst : insts) {
            if (opcode(inst) == Op::Name && inst.size() > 2 && inst[1] == id) {
                return readString(inst, 2);
            }
        }
        return {};
    }
    // Doubles as the end of the global section. Without any function it is the size of the list,
    // which is still a valid insertion point.
    std::size_t firstFunction() const {
        for (std::size_t i = 0; i < insts.size(); ++i) {
            if (opcode(insts[i]) == Op::Function) {
                return i;
            }
        }
        return insts.size();
    }
    std::size_t indexOfDefinition(std::uint32_t id) const {
        const Inst* found = definition(id);
        return found ? static_cast<std::size_t>(found - insts.data()) : insts.size();
    }
    // Where new annotations go: before the first type declaration.
    std::size_t annotationEnd() const {
        for (std::size_t i = 0; i < insts.size(); ++i) {
            // SPIR-V wants decorations ahead of types, constants and global variables, so the
            // first of these marks the last legal place for a new decoration.
            if (isTypeDeclaration(opcode(insts[i])) || opcode(insts[i]) == Op::Variable) {
                return i;
            }
        }
        return insts.size();
    }
    // Sets (or adds) a one-operand decoration.
    void setDecoration(std::uint32_t id, unsigned which, std::uint32_t value) {
        for (Inst& inst : insts) {
            if (opcode(inst) == Op::Decorate && inst.size() == 4 && inst[1] == id && inst[2] == which) {
                inst[3] = value;
                return;
            }
        }
        // Everything from the first type onwards moves up by one here, so indices of types,
        // variables and functions taken earlier are off by one afterwards.
        insts.insert(insts.begin() + static_cast<std::ptrdiff_t>(annotationEnd()),
                     make(Op::Decorate, {id, which, value}));
    }
    // Sets (or adds) a one-operand member decoration.
    void setMemberDecoration(std::uint32_t id, std::uint32_t member, unsigned which, std::uint32_t value) {
        for (Inst& inst : insts) {
            if (opcode(inst) == Op::MemberDecorate && inst.size() == 5 && inst[1] == id && inst[2] == member &&
                inst[3] == which) {
                inst[4] = value;
                return;
            }
        }
        insts.insert(insts.begin() + static_cast<std::ptrdiff_t>(annotationEnd()),
                     make(Op::MemberDecorate, {id, member, which, value}));
    }
    // An existing type with these operands, or a new one inserted before `before`.
    std::uint32_t findOrAddType(unsigned op, std::vector<std::uint32_t> operands, std::size_t& before) {
        // SPIR-V forbids two declarations of the same non-aggregate type, hence the search before
        // adding. In every outcome `before` ends up at the instruction it pointed to on entry, so
        // a caller can pass a variable's index, request several types in turn and still find the
        // variable there.
        std::size_t end = firstFunction();
        for (std::size_t i = 0; i < end; ++i) {
            Inst inst = insts[i];
            // Two words, the opcode word and the type's own id, are not operands; the comparison
            // therefore starts at word 2.
            if (opcode(inst) == op && inst.size() == operands.size() + 2 &&
                std::equal(operands.begin(), operands.end(), inst.begin() + 2)) {
                if (i > before) {
                    // Declared after its first user: move it up (its operands come earlier still).
                    insts.erase(insts.begin() + static_cast<std::ptrdiff_t>(i));
                    insts.insert(insts.begin() + static_cast<std::ptrdiff_t>(before), inst);
                    ++before;
                }
                return inst[1];
            }
        }
        std::uint32_t id = newId();
        Inst inst{static_cast<std::uint32_t>((operands.size() + 2) << 16 | op), id};
        inst.insert(inst.end(), operands.begin(), operands.end());
        insts.insert(insts.begin() + static_cast<std::ptrdiff_t>(before), inst);
        ++before;
        return id;
    }
    // The pointee of a pointer type.
    std::uint32_t pointee(std::uint32_t pointerType) const {
        // A pointer type holds its id, storage class and pointee in words 1 to 3. Callers pass a
        // variable's type, which must be a pointer, so anything else ends the rewrite.
        const Inst* pointer = definition(pointerType);
        if (!pointer || opcode(*pointer) != Op::TypePointer) {
            throw SpirvError("variable without pointer type");
        }
        return (*pointer)[3];
    }
    // Size in bytes, taken from the offsets and strides decorated on the type at the time of the
    // call. Types it does not handle, and unknown ids, count as 0.
    unsigned typeSize(std::uint32_t type) const {
        const Inst* inst = definition(type);
        if (!inst) {
            return 0;
        }
        switch (opcode(*inst)) {
        case Op::TypeInt:
        case Op::TypeFloat: return (*inst)[2] / 8;
        case Op::TypeVector: return (*inst)[3] * typeSize((*inst)[2]);
        case Op::TypeMatrix: return (*inst)[3] * 16;
        case Op::TypeArray: {
            const Inst* length = definition((*inst)[3]);
            // The length operand is the id of a constant, not the number itself. A length that is
            // not a plain constant makes the array count as empty.
            unsigned count = length && opcode(*length) == Op::Constant ? (*length)[3] : 0;
            unsigned stride = decoration(type, Decoration::ArrayStride).value_or(typeSize((*inst)[2]));
            // The padding after the last element is included: three floats with a stride of 16
            // give 48, where HlslLayout counts 36.
            return count * stride;
        }
        case Op::TypeStruct: {
            unsigned size = 0;
            for (std::uint32_t member = 0; member + 2 < inst->size(); ++member) {
                unsigned offset = memberDecoration(type, member, Decoration::Offset).value_or(size);
                // Members may be decorated in any order of offsets, so the furthest end wins
                // rather than the last one. A three-float vector at 0 and a float at 12 give
                // max(12, 16) = 16.
                size = std::max(size, offset + typeSize((*inst)[2 + member]));
            }
            return size;
        }
        default: return 0;
        }
    }
};

// Splits a semantic into an upper-case name and its trailing number: "Texcoord1" becomes TEXCOORD
// and 1, "COLOR" becomes COLOR and 0. Only SV_Position gets its mixed case back; others stay upper
// case, which is why placeInterface() compares with "SV_TARGET".
void splitSemantic(const std::string& text, ShaderInput& input) {
    std::string upper;
    for (char c : text) {
        // The cast matters because toupper is undefined for negative values, which a plain char
        // above 127 can have.
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::size_t digits = upper.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(upper[digits - 1]))) {
        --digits;
    }
    input.semantic = upper.substr(0, digits);
    input.semanticIndex = digits < upper.size() ? static_cast<unsigned>(std::stoul(upper.substr(digits))) : 0;
    if (input.semantic == "SV_POSITION") {
        input.semantic = "SV_Position";
    }
}

// A vector gives its component count and then hands over to its component type; a scalar counts as
// one component. Types other than 32-bit floats and integers leave `input.type` at whatever it
// already was.
void describeType(const Module& m, std::uint32_t type, ShaderInput& input) {
    const Inst* inst = m.definition(type);
    input.components = 1;
    if (inst && opcode(*inst) == Op::TypeVector) {
        input.components = (*inst)[3];
        inst = m.definition((*inst)[2]);
    }
    if (inst && opcode(*inst) == Op::TypeFloat && (*inst)[2] == 32) {
        input.type = ComponentType::Float;
    } else if (inst && opcode(*inst) == Op::TypeInt && (*inst)[2] == 32) {
        // Word 3 of an integer type is its signedness, 1 for signed.
        input.type = (*inst)[3] ? ComponentType::Int : ComponentType::Uint;
    }
}

// Semantic texts that the compiler attached to variables, read before they are dropped.
std::map<std::uint32_t, std::string> takeSemantics(Module& m) {
    std::map<std::uint32_t, std::string> semantics;
    for (Inst& inst : m.insts) {
        unsigned op = opcode(inst);
        // The target id is word 1, the decoration word 2, and the text starts at word 3.
        if (op == Op::DecorateString && inst.size() > 3 && inst[2] == Decoration::UserSemantic) {
            semantics[inst[1]] = readString(inst, 3);
        }
        // Removes the string and id decorations together with the SPV_GOOGLE_ extension
        // declarations, and also the descriptor sets, a concept OpenGL does not have. Binding
        // decorations remain and serve as the only resource address from here on.
        bool drop = op == Op::DecorateString || op == Op::MemberDecorateString || op == Op::DecorateId ||
                    (op == Op::Extension && readString(inst, 1).rfind("SPV_GOOGLE_", 0) == 0) ||
                    (op == Op::Decorate && inst.size() >= 3 && inst[2] == Decoration::DescriptorSet);
        if (drop) {
            // Emptied now and erased in one go after the loop, so that nothing shifts while the
            // list is being walked.
            inst.clear();
        }
    }
    std::erase_if(m.insts, [](const Inst& inst) { return inst.empty(); });
    return semantics;
}

void placeInterface(Module& m, unsigned model, const std::vector<std::uint32_t>& interface,
                    const std::map<std::uint32_t, std::string>& semantics, ShaderReflection& info) {
    // Fragment inputs with semantics go to fixed places so that both stages agree without being
    // linked together: TEXCOORD3 to location 3, COLOR1 to 8 + 1 = 9, and other semantics to 16 and
    // upwards in the order of the interface list.
    unsigned otherLocation = 16;
    for (std::uint32_t id : interface) {
        const Inst* variable = m.definition(id);
        // From SPIR-V 1.4 on the interface list names all global variables an entry point uses.
        // Those that are neither inputs nor outputs get past this test but match none of the
        // storage branches below.
        if (!variable || opcode(*variable) != Op::Variable) {
            continue;
        }
        unsigned storage = (*variable)[3];
        std::uint32_t type = m.pointee((*variable)[1]);
        ShaderInput entry;
        auto builtin = m.decoration(id, Decoration::BuiltIn);
        auto semantic = semantics.find(id);
        // The name comes from the best source available: the fragment position built-in, then the
        // recorded semantic, then the variable's debug name, which may be empty.
        if (builtin && *builtin == BuiltInFragCoord) {
            entry.semantic = "SV_Position";
        } else if (semantic != semantics.end()) {
            splitSemantic(semantic->second, entry);
        } else {
            splitSemantic(m.name(id), entry);
        }
        describeType(m, type, entry);
        if (storage == StorageInput) {
            // Built-in inputs are listed in the reflection but have no location to read or move.
            if (!builtin) {
                entry.location = static_cast<int>(m.decoration(id, Decoration::Location).value_or(0));
                // Vertex inputs, and inputs without a recorded semantic, keep the location they
                // were compiled with; only the reflection copies it.
                if (model == ModelFragment && semantic != semantics.end()) {
                    if (entry.semantic == "TEXCOORD") {
                        entry.location = static_cast<int>(entry.semanticIndex);
                    } else if (entry.semantic == "COLOR") {
                        entry.location = static_cast<int>(8 + entry.semanticIndex);
                    } else {
                        entry.location = static_cast<int>(otherLocation++);
                    }
                    m.setDecoration(id, Decoration::Location, static_cast<std::uint32_t>(entry.location));
                }
            }
            info.inputs.push_back(entry);
        } else if (storage == StorageOutput && model == ModelVertex && !builtin && semantic != semantics.end()) {
            // Vertex outputs take the same places as the fragment inputs they feed.
            if (entry.semantic == "TEXCOORD") {
                m.setDecoration(id, Decoration::Location, entry.semanticIndex);
            } else if (entry.semantic == "COLOR") {
                m.setDecoration(id, Decoration::Location, 8 + entry.semanticIndex);
            }
        } else if (storage == StorageOutput && model == ModelFragment && entry.semantic == "SV_TARGET" &&
                   entry.semanticIndex == 1) {
            // In OpenGL the second colour of dual-source blending is output index 1 of location 0,
            // not an output at location 1.
            m.setDecoration(id, Decoration::Location, 0);
            m.setDecoration(id, Decoration::Index, 1);
            info.dualSource = true;
        }
    }
}

// Separate texture and sampler objects become combined samplers; see the header.
void combineSamplers(Module& m, ShaderReflection& info) {
    std::size_t functions = m.firstFunction();
    std::map<std::uint32_t, std::uint32_t> textureVariables; // variable -> its sampled-image type
    std::set<std::uint32_t> samplerVariables;
    for (std::size_t i = 0; i < functions; ++i) {
        // A copy, since findOrAddType() below inserts into the list this comes from.
        const Inst inst = m.insts[i];
        if (opcode(inst) != Op::Variable || inst[3] != StorageUniformConstant) {
            continue;
        }
        const Inst* type = m.definition(m.pointee(inst[1]));
        if (type && opcode(*type) == Op::TypeSampler) {
            // Word 7 of an image type is 1 when it is used with a sampler and 2 for a storage
            // image; storage images are left alone here.
            samplerVariables.insert(inst[2]);
        } else if (type && opcode(*type) == Op::TypeImage && (*type)[7] == 1) {
            std::uint32_t image = (*type)[1];
            std::size_t before = i;
            // The sampled-image type has to exist before the pointer that names it, so the order
            // of these two calls matters. `before` keeps following the variable: one at index 40
            // with both types newly added ends up at 42.
            std::uint32_t sampled = m.findOrAddType(Op::TypeSampledImage, {image}, before);
            std::uint32_t pointer = m.findOrAddType(Op::TypePointer, {StorageUniformConstant, sampled}, before);
            m.insts[before][1] = pointer;
            textureVariables[inst[2]] = sampled;
            // The added types push the first function back, and the loop has to resume from the
            // variable's new position so as not to visit it again.
            functions = m.firstFunction();
            i = before;
        }
    }
    std::map<std::uint32_t, std::uint32_t> imageValues; // loaded image -> its combined value
    std::map<std::uint32_t, std::uint32_t> imageVariable; // loaded image -> texture variable
    std::map<std::uint32_t, std::uint32_t> samplerValues; // loaded sampler -> sampler variable
    std::map<std::uint32_t, int> pairing; // texture variable -> its first sampler binding
    struct Alias {
        std::uint32_t texture = 0; // the texture variable it repeats
        int samplerBinding = 0;
        std::uint32_t variable = 0;
    };
    std::vector<Alias> aliases;
    // Collected in a second list so that m.insts stays as it was throughout the loop; the sampler
    // bindings looked up below are still there although their decorations are being dropped.
    std::vector<Inst> rewritten;
    rewritten.reserve(m.insts.size() + 16);
    for (std::size_t i = 0; i < m.insts.size(); ++i) {
        Inst inst = m.insts[i];
        unsigned op = opcode(inst);
        if (i >= functions && op == Op::Load && textureVariables.count(inst[3])) {
            std::uint32_t combined = m.newId();
            // The variable now holds a combined sampler, so the load yields that, and the plain
            // image is extracted from it under the original result id. Instructions that use the
            // image directly, such as fetches and size queries, need no change.
            rewritten.push_back(make(Op::Load, {textureVariables[inst[3]], combined, inst[3]}));
            rewritten.push_back(make(Op::Image, {inst[1], inst[2], combined}));
            imageValues[inst[2]] = combined;
            imageVariable[inst[2]] = inst[3];
            continue;
        }
        if (i >= functions && op == Op::Load && samplerVariables.count(inst[3])) {
            // The load disappears, since no separate sampler object is left to load from. Only the
            // link from the value to its variable is kept for the sampling step.
            samplerValues[inst[2]] = inst[3];
            continue;
        }
        if (op == Op::SampledImage) {
            auto image = imageValues.find(inst[3]);
            auto sampler = samplerValues.find(inst[4]);
            // Only images and samplers loaded directly from their global variables are known here.
            // One that arrives as a function parameter or from an array element has no entry and
            // fails the whole module rather than being paired wrongly.
            if (image == imageValues.end() || sampler == samplerValues.end()) {
                throw SpirvError("a texture is sampled through a value the rewrite cannot follow");
            }
            std::uint32_t variable = imageVariable[inst[3]];
            int binding = static_cast<int>(m.decoration(sampler->second, Decoration::Binding).value_or(0));
            // The first sampler seen with a texture claims the texture's own variable. With
            // texture 0 sampled through sampler 2, then 2, then 5, the first two use the variable
            // itself and the third needs an alias.
            auto [pair, inserted] = pairing.emplace(variable, binding);
            if (inserted || pair->second == binding) {
                // Defining the original result id as a copy spares rewriting its users. The types
                // agree because findOrAddType() reuses the sampled-image type that the module
                // already declares for this image.
                rewritten.push_back(make(Op::CopyObject, {inst[1], inst[2], image->second}));
                continue;
            }
            // Another sampler on the same texture: sample the texture's alias instead.
            auto alias = std::find_if(aliases.begin(), aliases.end(), [&](const Alias& a) {
                return a.texture == variable && a.samplerBinding == binding;
            });
            if (alias == aliases.end()) {
                // Only the id is reserved here; the variable is declared after the loop. Later
                // uses of the same texture and sampler binding share it.
                aliases.push_back({variable, binding, m.newId()});
                alias = aliases.end() - 1;
            }
            std::uint32_t combined = m.newId();
            rewritten.push_back(make(Op::Load, {textureVariables[variable], combined, alias->variable}));
            rewritten.push_back(make(Op::CopyObject, {inst[1], inst[2], combined}));
            continue;
        }
        // Names and decorations of a sampler variable go with it, as they would otherwise refer to
        // an id that is no longer defined.
        bool samplerRelated =
            (op == Op::Variable && samplerVariables.count(inst[2])) ||
            ((op == Op::Decorate || op == Op::Name) && inst.size() > 1 && samplerVariables.count(inst[1]));
        if (!samplerRelated) {
            rewritten.push_back(std::move(inst));
        }
    }
    m.insts = std::move(rewritten);
    // Ends up one above the highest texture binding, where the alias units begin: with textures at
    // 0 and 3, aliases get 4, 5 and so on.
    unsigned nextUnit = 0;
    for (const auto& [variable, sampled] : textureVariables) {
        TextureBinding texture;
        texture.binding = m.decoration(variable, Decoration::Binding).value_or(0);
        texture.source = texture.binding;
        auto pair = pairing.find(variable);
        // -1 marks a texture that is never combined with a sampler, for instance one that is only
        // fetched from.
        texture.samplerBinding = pair == pairing.end() ? -1 : pair->second;
        info.textures.push_back(texture);
        nextUnit = std::max(nextUnit, texture.binding + 1);
    }
    for (const Alias& alias : aliases) {
        // The alias variable has the texture's pointer type; it goes after every type and variable.
        const Inst* texture = m.definition(alias.texture);
        // Taken before the insertion below, after which `texture` may dangle.
        std::uint32_t pointerType = (*texture)[1];
        m.insts.insert(m.insts.begin() + static_cast<std::ptrdiff_t>(m.firstFunction()),
                       make(Op::Variable, {pointerType, alias.variable, StorageUniformConstant}));
        m.setDecoration(alias.variable, Decoration::Binding, nextUnit);
        TextureBinding binding;
        binding.binding = nextUnit++;
        binding.samplerBinding = alias.samplerBinding;
        // The binding of the texture that the alias repeats, so the same texture can be bound to
        // both units; for ordinary textures source and binding are equal.
        binding.source = m.decoration(alias.texture, Decoration::Binding).value_or(0);
        info.textures.push_back(binding);
    }
    // The entries were gathered in order of variable id, with the aliases at the end.
    std::sort(info.textures.begin(), info.textures.end(),
              [](const TextureBinding& a, const TextureBinding& b) { return a.binding < b.binding; });
}

// Constant buffers of HLSL text are laid out as HLSL packs them, which glslang only approximates.
// Arrays, structures and matrices start a new 16-byte register, but whatever follows them packs
// into the unused room of their last register (glslang rounds their size up to the register); a
// vector never straddles a register boundary. Scripts fill these buffers from flat float lists,
// so every member must sit where HLSL puts it.
class HlslLayout {
public:
    explicit HlslLayout(Module& module) : module_(module) {}

    // Places the members of a structure; returns its packed size (not rounded up).
    unsigned layoutStruct(std::uint32_t type) {
        // A structure may be reached through several blocks, arrays or members. Its offsets belong
        // to the type, so one layout serves all uses.
        if (auto known = structSizes_.find(type); known != structSizes_.end()) {
            return known->second;
        }
        const Inst* inst = module_.definition(type);
        // Copied because writing decorations may insert instructions and invalidate `inst`.
        std::vector<std::uint32_t> members(inst->begin() + 2, inst->end());
        unsigned end = 0;
        for (std::uint32_t member = 0; member < members.size(); ++member) {
            bool rowMajor = module_.memberDecoration(type, member, Decoration::RowMajor).has_value();
            Extent extent = measure(members[member], rowMajor);
            unsigned offset = alignUp(end, std::max(extent.alignment, 1u));
            // Compares the registers of the first and last byte. After a two-float vector, a
            // three-float vector would cover bytes 8 to 19, registers 0 and 1, and moves to 16;
            // after a three-float vector, a float covers 12 to 15 and stays. Testing the size
            // first keeps the subtraction from wrapping for an empty member at offset 0.
            bool straddles = extent.size > 0 && offset / 16 != (offset + extent.size - 1) / 16;
            if (extent.newRegister || straddles) {
                offset = alignUp(offset, 16);
            }
            module_.setMemberDecoration(type, member, Decoration::Offset, offset);
            // Written only where the compiler already gave a stride, which marks matrices and
            // arrays of matrices; other members must not get one.
            if (module_.memberDecoration(type, member, Decoration::MatrixStride)) {
                module_.setMemberDecoration(type, member, Decoration::MatrixStride, 16);
            }
            // Left unrounded so that the next member can use the rest of the register: a float
            // after an array of three floats lands at 32 + 4 = 36.
            end = offset + extent.size;
        }
        structSizes_[type] = end;
        return end;
    }

private:
    // The defaults describe an aggregate, so a result built from a size alone means "starts a new
    // register". Scalars and vectors state their component alignment and clear the flag.
    struct Extent {
        unsigned size = 0;
        unsigned alignment = 4;
        bool newRegister = true;
    };

    // Divides by `alignment`, which must not be 0; layoutStruct() raises it to at least 1 for this
    // reason.
    static unsigned alignUp(unsigned value, unsigned alignment) {
        return (value + alignment - 1) / alignment * alignment;
    }

    // Besides measuring, this writes array strides and lays out nested structures, so calling it
    // can change the module. `rowMajor` is passed down through arrays because that decoration sits
    // on the structure member, not on the matrix type.
    Extent measure(std::uint32_t type, bool rowMajor) {
        const Inst* inst = module_.definition(type);
        if (!inst) {
            return {};
        }
        switch (opcode(*inst)) {
        case Op::TypeInt:
        case Op::TypeFloat: return {(*inst)[2] / 8, (*inst)[2] / 8, false};
        case Op::TypeVector: {
            unsigned component = measure((*inst)[2], false).size;
            return {component * (*inst)[3], component, false};
        }
        case Op::TypeMatrix: {
            // Each column (or each row when row-major) takes a register; the last one only its
            // components.
            const Inst* column = module_.definition((*inst)[2]);
            unsigned rows = column ? (*column)[3] : 4;
            unsigned component = column ? measure((*column)[2], false).size : 4;
            unsigned columns = (*inst)[3];
            unsigned registers = rowMajor ? rows : columns;
            unsigned perRegister = rowMajor ? columns : rows;
            // For four columns of three floats, column-major gives 16 * 3 + 12 = 60 bytes and
            // row-major 16 * 2 + 16 = 48.
            return {16 * (registers - 1) + perRegister * component};
        }
        case Op::TypeArray: {
            Extent element = measure((*inst)[2], rowMajor);
            unsigned stride = alignUp(element.size, 16);
            module_.setDecoration(type, Decoration::ArrayStride, stride);
            const Inst* length = module_.definition((*inst)[3]);
            unsigned count = length && opcode(*length) == Op::Constant ? (*length)[3] : 0;
            // All elements but the last take a full stride: four three-float vectors give 16 * 3 +
            // 12 = 60. An array without a known length counts as empty, which also avoids
            // computing count - 1 from 0.
            return {count == 0 ? 0 : stride * (count - 1) + element.size};
        }
        case Op::TypeStruct: return {layoutStruct(type)};
        default: return {alignUp(module_.typeSize(type), 16)};
        }
    }

    Module& module_;
    std::map<std::uint32_t, unsigned> structSizes_;
};

// Gathers the block types first and lays them out afterwards, because the layout may insert
// decorations and shift the instructions being scanned. Only uniform variables whose structure is
// marked Block qualify; buffers marked BufferBlock keep their layout.
void applyHlslLayout(Module& m) {
    HlslLayout layout(m);
    std::vector<std::uint32_t> blocks;
    for (std::size_t i = 0; i < m.firstFunction(); ++i) {
        const Inst& inst = m.insts[i];
        if (opcode(inst) == Op::Variable && inst[3] == StorageUniform) {
            std::uint32_t type = m.pointee(inst[1]);
            const Inst* definition = m.definition(type);
            if (definition && opcode(*definition) == Op::TypeStruct && m.decoration(type, Decoration::Block)) {
                blocks.push_back(type);
            }
        }
    }
    for (std::uint32_t block : blocks) {
        layout.layoutStruct(block);
    }
}

// Has to run after the samplers are combined and the blocks laid out, since it reads the offsets
// from the decorations. Combined textures now point to a sampled-image type and so are not
// mistaken for storage images.
void reflectResources(const Module& m, ShaderReflection& info) {
    std::size_t functions = m.firstFunction();
    for (std::size_t i = 0; i < functions; ++i) {
        const Inst& inst = m.insts[i];
        if (opcode(inst) != Op::Variable) {
            continue;
        }
        std::uint32_t type = m.pointee(inst[1]);
        const Inst* definition = m.definition(type);
        unsigned binding = m.decoration(inst[2], Decoration::Binding).value_or(0);
        // Only the block at binding 0 is reported as the constant buffer, and a block without a
        // binding counts as 0. Its size is rounded up to whole registers, so 36 bytes become 48.
        if (inst[3] == StorageUniform && m.decoration(type, Decoration::Block) && binding == 0) {
            info.constantBufferSize = (m.typeSize(type) + 15) / 16 * 16;
            info.constantOffsets.clear();
            for (std::uint32_t member = 0; definition && member + 2 < definition->size(); ++member) {
                info.constantOffsets.push_back(m.memberDecoration(type, member, Decoration::Offset).value_or(0));
            }
        }
        if (inst[3] == StorageUniformConstant && definition && opcode(*definition) == Op::TypeImage &&
            (*definition)[7] == 2) {
            // Word 8 of the image type is its format, the value that specialise() later compares
            // and replaces.
            info.storageImages.push_back({binding, (*definition)[8]});
        }
    }
}

// One-component SPIR-V image formats: R32f, R16f, R16, R8, R16Snorm, R8Snorm.
bool isOneComponentFormat(unsigned format) {
    return format == 3 || format == 9 || format == 14 || format == 15 || format == 19 || format == 20;
}

bool isType(const Module& m, std::uint32_t id) {
    const Inst* inst = m.definition(id);
    // The range check is needed because definition() also returns constants (43) and variables
    // (59).
    return inst && opcode(*inst) >= Op::TypeVoid && opcode(*inst) <= Op::TypeForwardPointer;
}

// The type of a value defined by an instruction of the form (result type, result, ...).
std::uint32_t typeOfValue(const Module& m, std::uint32_t id) {
    for (std::size_t i = m.annotationEnd(); i < m.insts.size(); ++i) {
        const Inst& inst = m.insts[i];
        // Requiring a type in word 1 rejects instructions of another shape, such as a store, whose
        // words 1 and 2 are a pointer and a value. Starting after the annotations keeps member
        // numbers in decorations from being taken for ids.
        if (inst.size() > 2 && inst[2] == id && isType(m, inst[1])) {
            return inst[1];
        }
    }
    return 0;
}

// Loads and stores of one component through the storage image `variable` use `channel` of the
// texel instead of the first (the value a one-component view sees).
void moveScalarToChannel(Module& m, std::uint32_t variable, std::uint32_t scalarType, unsigned channel) {
    // New types and constants go right before the first function. findOrAddType() advances
    // `globals` when it adds the vector, so the zero constant, if needed, follows it.
    std::size_t globals = m.firstFunction();
    std::uint32_t vector = m.findOrAddType(Op::TypeVector, {scalarType, 4}, globals);
    // 0 is not a valid SPIR-V id, so it can stand for "not found yet".
    std::uint32_t zero = 0;
    for (std::size_t i = 0; i < globals && zero == 0; ++i) {
        const Inst& inst = m.insts[i];
        if (opcode(inst) == Op::Constant && inst.size() == 4 && inst[1] == scalarType && inst[3] == 0) {
            zero = inst[2];
        }
    }
    if (zero == 0) {
        zero = m.newId();
        m.insts.insert(m.insts.begin() + static_cast<std::ptrdiff_t>(globals),
                       make(Op::Constant, {scalarType, zero, 0}));
    }
    std::set<std::uint32_t> images; // values loaded from the variable
    for (const Inst& inst : m.insts) {
        if (opcode(inst) == Op::Load && inst[3] == variable) {
            images.insert(inst[2]);
        }
    }
    std::vector<Inst> rewritten;
    rewritten.reserve(m.insts.size() + 8);
    for (Inst inst : m.insts) { // a copy: the lookups below read the module as it was
        unsigned op = opcode(inst);
        if (op == Op::ImageWrite && inst.size() >= 4 && images.count(inst[1])) {
            const Inst* texelType = m.definition(typeOfValue(m, inst[3]));
            // Only scalar texels are moved; a shader that writes a vector keeps the components it
            // chose.
            if (texelType && opcode(*texelType) != Op::TypeVector) {
                std::array<std::uint32_t, 4> parts{zero, zero, zero, zero};
                // With channel 2 a value v is written as (0, 0, v, 0). The channel has to be below
                // 4.
                parts[channel] = inst[3];
                std::uint32_t texel = m.newId();
                rewritten.push_back(
                    make(Op::CompositeConstruct, {vector, texel, parts[0], parts[1], parts[2], parts[3]}));
                inst[3] = texel;
            }
        } else if (op == Op::ImageRead && inst.size() >= 5 && images.count(inst[3])) {
            std::uint32_t resultType = inst[1];
            std::uint32_t result = inst[2];
            std::uint32_t texel = m.newId();
            // The read now returns all four components under a new id, and the instruction after
            // it defines the original result id from the wanted channel, so later users are
            // unaffected.
            inst[1] = vector;
            inst[2] = texel;
            rewritten.push_back(std::move(inst));
            const Inst* type = m.definition(resultType);
            if (type && opcode(*type) == Op::TypeVector) {
                Inst shuffle = make(Op::VectorShuffle, {resultType, result, texel, texel});
                // Each result component selects the same channel, so a four-component result with
                // channel 1 uses the indices 1, 1, 1, 1. make() counted only the four fixed
                // operands, hence the new first word below: 5 + 4 = 9 words.
                shuffle.insert(shuffle.end(), (*type)[3], channel);
                shuffle[0] = static_cast<std::uint32_t>(shuffle.size() << 16 | Op::VectorShuffle);
                rewritten.push_back(std::move(shuffle));
            } else {
                rewritten.push_back(make(Op::CompositeExtract, {resultType, result, texel, channel}));
            }
            continue;
        }
        rewritten.push_back(std::move(inst));
    }
    m.insts = std::move(rewritten);
}

} // namespace

SpirvModule::SpirvModule(std::vector<std::uint32_t> words, ShaderLanguage language) : original_(std::move(words)) {
    Module m(original_);
    auto semantics = takeSemantics(m);
    unsigned model = 0;
    std::vector<std::uint32_t> interface;
    for (Inst& inst : m.insts) {
        if (opcode(inst) == Op::EntryPoint && model == 0 && interface.empty()) {
            model = inst[1];
            info_.entryPoint = readString(inst, 3);
            // Words 1 and 2 are the execution model and the function id, the name starts at word 3
            // and the interface ids follow it. For "main" that is 3 + 2 = word 5.
            interface.assign(inst.begin() + 3 + static_cast<std::ptrdiff_t>(stringWords(info_.entryPoint)), inst.end());
        } else if (opcode(inst) == Op::ExecutionMode && inst.size() >= 3) {
            // Images are stored top row first and window coordinates are not flipped, so the
            // fragment position must count rows from the lower-left convention's origin.
            if (inst[2] == ModeOriginUpperLeft) {
                inst[2] = ModeOriginLowerLeft;
            } else if (inst[2] == ModeLocalSize && inst.size() >= 6) {
                info_.threadGroupSize = {inst[3], inst[4], inst[5]};
            }
        }
    }
    if (info_.entryPoint.empty()) {
        throw SpirvError("module has no entry point");
    }
    // Other stages have no vertex or fragment interface to describe, so their inputs and outputs
    // stay as compiled.
    if (model == ModelFragment || model == ModelVertex) {
        placeInterface(m, model, interface, semantics, info_);
    }
    combineSamplers(m, info_);
    if (language == ShaderLanguage::Hlsl) {
        applyHlslLayout(m); // GLSL blocks are std140, matched by C++ structs
    }
    reflectResources(m, info_);
    module_ = m.assemble();
}

// Returns a copy of the stored module in which storage images have the requested formats, matched
// by binding. Bindings without a request, or already in that format, are left alone; if nothing
// changes, the stored words are returned as they are.
std::vector<std::uint32_t> SpirvModule::specialise(const std::vector<StorageImageFormat>& imageFormats) const {
    Module m(module_);
    bool changed = false;
    for (std::size_t i = 0; i < m.firstFunction(); ++i) {
        Inst& inst = m.insts[i];
        if (opcode(inst) != Op::Variable || inst[3] != StorageUniformConstant) {
            continue;
        }
        const Inst* image = m.definition(m.pointee(inst[1]));
        if (!image || opcode(*image) != Op::TypeImage || (*image)[7] != 2) {
            continue;
        }
        unsigned binding = m.decoration(inst[2], Decoration::Binding).value_or(0);
        auto wanted = std::find_if(imageFormats.begin(), imageFormats.end(),
                                   [&](const auto& entry) { return entry.binding == binding; });
        if (wanted == imageFormats.end() || (*image)[8] == wanted->format) {
            continue;
        }
        // Decided now, as it depends on the format being replaced. `image` and `inst` are not used
        // after the types are added, because that may move the list; operands, variable id and
        // index are copied for the rest.
        bool moveChannel = wanted->scalarChannel != 0 && isOneComponentFormat((*image)[8]);
        std::vector<std::uint32_t> operands(image->begin() + 2, image->end());
        // The operands begin at word 2 of the type, so index 6 is word 8, the format.
        operands[6] = wanted->format;
        std::uint32_t variable = inst[2];
        std::size_t before = i;
        std::uint32_t newImage = m.findOrAddType(Op::TypeImage, operands, before);
        std::uint32_t pointer = m.findOrAddType(Op::TypePointer, {StorageUniformConstant, newImage}, before);
        // Only this variable is pointed at the new type. The old image type stays, as other
        // variables may share it.
        m.insts[before][1] = pointer;
        for (Inst& load : m.insts) {
            if (opcode(load) == Op::Load && load[3] == variable) {
                // The result type of a load must equal the type its pointer refers to, so it
                // changes along with the variable.
                load[1] = newImage;
            }
        }
        if (moveChannel) {
            // Operand 0 is the image's sampled type, the scalar of which the four-component texel
            // is made. This call inserts nothing ahead of the variable, so `before` still points
            // at it afterwards.
            moveScalarToChannel(m, variable, operands[0], wanted->scalarChannel);
        }
        i = before;
        changed = true;
    }
    return changed ? m.assemble() : module_;
}

} // namespace Gl
