/*
 * Runs Lua's pattern functions in host code so that the matcher's work counts against the script's
 * instructions, and adds a charged string.rep and checks for nested calls. pushHostFunctions puts
 * them all in one table, in the variant for LuaJIT or for Lua 5.1. The pattern functions set up a
 * MatchState and call match() at one subject position after another. matchItems walks the pattern,
 * and its helpers for repetitions and captures call match() again for the rest, undoing their
 * captures when that fails. Captures then go onto the Lua stack as results, or into the Buffer in
 * which gsub gathers its text.
 */
#include "script/pattern_functions.h"

#include "platform/lua/lua_module.h"
#include "script/script_limits.h"

#include <algorithm>
#include <cstring>

// Every function here may leave by a Lua error (a longjmp under Lua 5.1): none of them holds an
// object with a destructor.
namespace Plugin {

namespace {

using Lua::upvalueIndex;

// The size of the capture array; startCapture raises an error rather than write past it.
constexpr int maxCaptures = 32;
// Bounds the C stack used by match(). Plain items are handled in a loop and add no depth, but
// repetitions and captures do: 200 times "a*" in a row reaches depth 201 and fails.
constexpr int maxDepth = 200;
// Both markers are negative so that they cannot be mistaken for the length of a finished capture,
// which is 0 or more.
constexpr std::ptrdiff_t captureUnfinished = -1;
constexpr std::ptrdiff_t capturePosition = -2;
constexpr char escape = '%';
// A ')' or ']' is not in the list, so find with ")" as its whole pattern takes the plain search.
constexpr const char* specials = "^$*+?.([%-";
// Steps of the matcher counted as one VM instruction each, charged to the run in batches.
constexpr unsigned chargeBatch = 1024;

// runningApi must be set before a function here is called, as it is used without a check.
const Lua::Api& api() { return *runningApi; }

// Goes through unsigned char so that bytes from 0x80 up stay positive: 0xff is 255 and not -1,
// which keeps the range comparisons right.
int byteOf(char c) { return static_cast<unsigned char>(c); }

// Character classes as in the "C" locale, which is also what LuaJIT uses everywhere.
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLower(int c) { return c >= 'a' && c <= 'z'; }
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isAlpha(int c) { return isLower(c) || isUpper(c); }
bool isAlnum(int c) { return isAlpha(c) || isDigit(c); }
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isControl(int c) { return c < 32 || c == 127; }
bool isPunct(int c) { return c > 32 && c < 127 && !isAlnum(c); }
bool isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int lower(int c) { return isUpper(c) ? c - 'A' + 'a' : c; }

// One state serves a whole call. The callers set level and depth back for each start position,
// while steps runs on. The pointers lead into a Lua string, which has to stay on the stack or in
// an upvalue meanwhile.
struct MatchState {
    const char* sourceInit;
    const char* sourceEnd;
    lua_State* state;
    int level; // captures, finished or not
    int depth; // of match()
    unsigned steps; // not yet charged
    bool graphClass; // "%g" is a class (LuaJIT) rather than the letter (Lua 5.1)
    struct {
        const char* init;
        std::ptrdiff_t length;
    } capture[maxCaptures];
};

[[noreturn]] void fail(lua_State* state, const char* text) {
    // The text goes through "%s" because several messages contain a '%' of their own. luaL_error
    // does not return, which is what makes the next statement unreachable.
    api().luaL_error(state, "%s", text);
    __builtin_unreachable();
}

void step(MatchState& ms) {
    // 3000 steps, for example, make two charges of 1024 and leave 952 waiting.
    if (++ms.steps < chargeBatch) return;
    ms.steps = 0;
    chargeInstructions(ms.state, chargeBatch);
}

void startMatch(MatchState& ms, const char* source, std::size_t length, lua_State* state, bool jit) {
    ms.graphClass = jit;
    ms.sourceInit = source;
    ms.sourceEnd = source + length;
    ms.state = state;
    ms.level = 0;
    ms.depth = 0;
    ms.steps = 0;
}

// The subject's byte at s; the string's terminating zero at its end, as the runtime reads it.
int at(const MatchState& ms, const char* s) { return s < ms.sourceEnd ? byteOf(*s) : 0; }

int checkCapture(MatchState& ms, int l) {
    // Turns the digit into an index: "%1" is capture 0. "%0" gives -1 and is refused, as is a
    // capture still open, like the one in "(a%1)".
    l -= '1';
    if (l < 0 || l >= ms.level || ms.capture[l].length == captureUnfinished) fail(ms.state, "invalid capture index");
    return l;
}

int captureToClose(MatchState& ms) {
    // Searched from the newest down, so a ')' closes the innermost open capture: in "((a)b)" the
    // first one closes capture 1, the second capture 0.
    for (int level = ms.level - 1; level >= 0; --level)
        if (ms.capture[level].length == captureUnfinished) return level;
    fail(ms.state, "invalid pattern capture");
}

// Returns the place just after one pattern item, where a repetition sign may stand: for "[a-z]+"
// that is the '+'. The pattern's terminating zero stops the search.
const char* classEnd(MatchState& ms, const char* p) {
    switch (*p++) {
    case escape:
        if (*p == '\0') fail(ms.state, "malformed pattern (ends with '%')");
        return p + 1;
    case '[':
        if (*p == '^') ++p;
        // The first character is taken before a ']' is looked for, so "[]a]" is a set holding ']'
        // and 'a'.
        do { // look for a ']'
            if (*p == '\0') fail(ms.state, "malformed pattern (missing ']')");
            if (*(p++) == escape && *p != '\0') ++p; // skip escapes (e.g. "%]")
        } while (*p != ']');
        return p + 1;
    default: return p;
    }
}

bool matchClass(int c, int cl, bool graphClass) {
    bool result;
    // The lower-case letter picks the class and an upper-case one inverts it at the end, so "%D"
    // is any byte but a digit. Other characters stand for themselves, as in "%.".
    switch (lower(cl)) {
    case 'g':
        // Without the class, "%g" matches just the letter 'g' and "%G" just 'G'.
        if (!graphClass) return cl == c;
        result = c > ' ' && c < 0x7f;
        break;
    case 'a': result = isAlpha(c); break;
    case 'c': result = isControl(c); break;
    case 'd': result = isDigit(c); break;
    case 'l': result = isLower(c); break;
    case 'p': result = isPunct(c); break;
    case 's': result = isSpace(c); break;
    case 'u': result = isUpper(c); break;
    case 'w': result = isAlnum(c); break;
    case 'x': result = isHex(c); break;
    case 'z': result = c == 0; break;
    default: return cl == c;
    }
    return isLower(cl) ? result : !result;
}

// p at the '[', ec at its ']'.
bool matchBracketClass(int c, const char* p, const char* ec, bool graphClass) {
    // The answer to give on a hit: true for "[...]", false for "[^...]". Running through the set
    // without a hit gives the opposite.
    bool found = true;
    if (*(p + 1) == '^') {
        found = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == escape) {
            ++p;
            if (matchClass(c, byteOf(*p), graphClass)) return found;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            // A '-' makes a range only with another character before the ']': "[a-]" holds 'a' and
            // '-'. Both ends belong to the range, and a reversed one such as "[z-a]" matches
            // nothing.
            p += 2;
            if (byteOf(*(p - 2)) <= c && c <= byteOf(*p)) return found;
        } else if (byteOf(*p) == c) {
            return found;
        }
    }
    return !found;
}

// Does not know where the subject ends, so callers compare with sourceEnd first; otherwise '.'
// would match the terminating zero.
bool singleMatch(int c, const char* p, const char* ep, bool graphClass) {
    switch (*p) {
    case '.': return true;
    case escape: return matchClass(c, byteOf(*(p + 1)), graphClass);
    case '[': return matchBracketClass(c, p, ep - 1, graphClass);
    default: return byteOf(*p) == c;
    }
}

const char* match(MatchState& ms, const char* s, const char* p);

const char* matchBalance(MatchState& ms, const char* s, const char* p) {
    if (*p == '\0' || *(p + 1) == '\0') fail(ms.state, "unbalanced pattern");
    // At the end of the subject at() gives 0, which cannot equal the opening character, so the
    // loop below starts from a real byte.
    if (at(ms, s) != byteOf(*p)) return nullptr;
    const char open = *p, close = *(p + 1);
    int depth = 1;
    while (++s < ms.sourceEnd) {
        step(ms);
        // The closing character is tested first, so that with equal delimiters the second one ends
        // the match. With "()" on "(a(b)c)d" the depth goes 1, 2, 1, 0 and the match ends before
        // 'd'.
        if (*s == close) {
            if (--depth == 0) return s + 1;
        } else if (*s == open) {
            ++depth;
        }
    }
    return nullptr;
}

const char* maxExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
    // Counts how far the single item reaches before trying the rest of the pattern. For "a*ab" on
    // "aaab" it reaches 3, where the rest fails, and then succeeds with 2.
    std::ptrdiff_t i = 0;
    while (s + i < ms.sourceEnd && singleMatch(byteOf(s[i]), p, ep, ms.graphClass)) {
        step(ms);
        ++i;
    }
    // The most repetitions first, then one fewer at a time.
    for (; i >= 0; --i) {
        step(ms);
        if (const char* result = match(ms, s + i, ep + 1)) return result;
    }
    return nullptr;
}

const char* minExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        step(ms);
        // The rest of the pattern is tried before the item takes another byte, which gives the
        // shortest match: "a-b" on "aab" tries 0, 1 and then 2 repetitions.
        if (const char* result = match(ms, s, ep + 1)) return result;
        if (s < ms.sourceEnd && singleMatch(byteOf(*s), p, ep, ms.graphClass))
            ++s;
        else
            return nullptr;
    }
}

const char* startCapture(MatchState& ms, const char* s, const char* p, std::ptrdiff_t what) {
    if (ms.level >= maxCaptures) fail(ms.state, "too many captures");
    ms.capture[ms.level].init = s;
    ms.capture[ms.level].length = what;
    ++ms.level;
    const char* result = match(ms, s, p);
    // The rest did not match, so the capture is taken back before the caller tries another way.
    // After a match it stays for pushCaptures.
    if (!result) --ms.level;
    return result;
}

const char* endCapture(MatchState& ms, const char* s, const char* p) {
    const int l = captureToClose(ms);
    ms.capture[l].length = s - ms.capture[l].init;
    const char* result = match(ms, s, p);
    // Opened again so that another try can close it elsewhere: "(a*)ab" on "aab" first closes
    // after two bytes, fails, and then closes after one.
    if (!result) ms.capture[l].length = captureUnfinished;
    return result;
}

const char* matchCapture(MatchState& ms, const char* s, int l) {
    l = checkCapture(ms, l);
    // A position capture has length -2, which becomes a huge unsigned value here. The size test
    // then fails before any bytes are compared, so "()%1" does not match.
    const auto length = static_cast<std::size_t>(ms.capture[l].length);
    if (static_cast<std::size_t>(ms.sourceEnd - s) >= length && std::memcmp(ms.capture[l].init, s, length) == 0)
        return s + length;
    return nullptr;
}

const char* matchItems(MatchState& ms, const char* s, const char* p) {
    // Items without choices move s and p on and go round again instead of recursing. The result is
    // the end of the match, or null.
    for (;;) {
        step(ms);
        switch (*p) {
        case '(':
            if (*(p + 1) == ')') return startCapture(ms, s, p + 2, capturePosition);
            return startCapture(ms, s, p + 1, captureUnfinished);
        case ')': return endCapture(ms, s, p + 1);
        case '\0': return s;
        case escape:
            if (*(p + 1) == 'b') {
                s = matchBalance(ms, s, p + 2);
                if (!s) return nullptr;
                // Skips '%', 'b' and the two delimiters.
                p += 4;
                continue;
            }
            if (*(p + 1) == 'f') {
                p += 2;
                if (*p != '[') fail(ms.state, "missing '[' after '%f' in pattern");
                const char* ep = classEnd(ms, p);
                // A frontier consumes nothing: the byte before must lie outside the set and the
                // next one inside. Both edges of the subject count as 0. "%f[%w]" on " cat" holds
                // at 'c', after the space. The start meant is that of the whole subject, not the
                // position where the search began.
                const int previous = s == ms.sourceInit ? 0 : byteOf(*(s - 1));
                if (matchBracketClass(previous, p, ep - 1, ms.graphClass) ||
                    !matchBracketClass(at(ms, s), p, ep - 1, ms.graphClass))
                    return nullptr;
                p = ep;
                continue;
            }
            if (isDigit(byteOf(*(p + 1)))) {
                s = matchCapture(ms, s, byteOf(*(p + 1)));
                if (!s) return nullptr;
                p += 2;
                continue;
            }
            break;
        case '$':
            // Only as the pattern's last character does '$' stand for the end; elsewhere it falls
            // through and is matched as itself.
            if (*(p + 1) == '\0') return s == ms.sourceEnd ? s : nullptr;
            break;
        default: break;
        }
        // A single item, maybe repeated.
        const char* ep = classEnd(ms, p);
        const bool m = s < ms.sourceEnd && singleMatch(byteOf(*s), p, ep, ms.graphClass);
        switch (*ep) {
        case '?':
            if (m) {
                // Tries with the item first; if the rest fails then, the loop goes on without it
                // from the same s.
                if (const char* result = match(ms, s + 1, ep + 1)) return result;
            }
            p = ep + 1;
            continue;
        case '*': return maxExpand(ms, s, p, ep);
        // The first repetition is required and already tested, so the expansion starts one byte
        // later and may add none.
        case '+': return m ? maxExpand(ms, s + 1, p, ep) : nullptr;
        case '-': return minExpand(ms, s, p, ep);
        default:
            if (!m) return nullptr;
            ++s;
            p = ep;
            continue;
        }
    }
}

const char* match(MatchState& ms, const char* s, const char* p) {
    // A Lua error skips the decrement below, which does no harm because the state is given up with
    // the call.
    if (++ms.depth > maxDepth) fail(ms.state, "pattern too complex");
    const char* result = matchItems(ms, s, p);
    --ms.depth;
    return result;
}

void pushOneCapture(MatchState& ms, int i, const char* s, const char* e) {
    const Lua::Api& lua = api();
    // Without captures, index 0 means the whole match, so "%1" in a gsub replacement works like
    // "%0", while "%2" is an error.
    if (i >= ms.level) {
        if (i != 0) fail(ms.state, "invalid capture index");
        lua.lua_pushlstring(ms.state, s, static_cast<std::size_t>(e - s)); // the whole match
        return;
    }
    const std::ptrdiff_t length = ms.capture[i].length;
    if (length == captureUnfinished) fail(ms.state, "unfinished capture");
    if (length == capturePosition)
        lua.lua_pushinteger(ms.state, ms.capture[i].init - ms.sourceInit + 1);
    else
        lua.lua_pushlstring(ms.state, ms.capture[i].init, static_cast<std::size_t>(length));
}

int pushCaptures(MatchState& ms, const char* s, const char* e) {
    // With no captures the whole match is pushed as the one result. find passes null for s to
    // prevent that, since it returns positions instead.
    const int count = ms.level == 0 && s ? 1 : ms.level;
    if (api().lua_checkstack(ms.state, count) == 0) fail(ms.state, "stack overflow (too many captures)");
    for (int i = 0; i < count; ++i) pushOneCapture(ms, i, s, e);
    return count;
}

Lua::Integer optionalInteger(lua_State* state, int index, Lua::Integer fallback) {
    const Lua::Api& lua = api();
    // An absent argument has a type below nil, so this covers both a missing one and an explicit
    // nil.
    if (lua.lua_type(state, index) <= Lua::typeNil) return fallback;
    return lua.luaL_checkinteger(state, index);
}

// Lua 5.1 looks for specials up to the pattern's first zero byte, LuaJIT in the whole pattern.
template <bool Jit>
bool hasSpecials(const char* p, std::size_t length) {
    if constexpr (Jit) {
        // Zero bytes are left out because strchr would find the terminating zero of the list and
        // report a special.
        for (std::size_t i = 0; i < length; ++i)
            if (p[i] != '\0' && std::strchr(specials, p[i])) return true;
        return false;
    } else {
        // Stops at a zero byte: in "a\0." the '.' goes unseen here but is found by the LuaJIT
        // variant.
        return std::strpbrk(p, specials) != nullptr;
    }
}

template <bool Jit>
int findOrMatch(lua_State* state, bool find) {
    const Lua::Api& lua = api();
    std::size_t sourceLength = 0, patternLength = 0;
    const char* source = lua.luaL_checklstring(state, 1, &sourceLength);
    const char* p = lua.luaL_checklstring(state, 2, &patternLength);
    Lua::Integer init = optionalInteger(state, 3, 1);
    // Negative positions count from the end. With 5 bytes, -2 becomes 4 and then offset 3; -9 and
    // 0 both end up at offset 0, and 10 is cut to offset 5, the end.
    if (init < 0) init += static_cast<Lua::Integer>(sourceLength) + 1;
    if (init < 0) init = 0;
    --init;
    if (init < 0)
        init = 0;
    else if (static_cast<std::size_t>(init) > sourceLength)
        init = static_cast<Lua::Integer>(sourceLength);
    const auto start = static_cast<std::size_t>(init);
    if (find && (lua.lua_toboolean(state, 4) || !hasSpecials<Jit>(p, patternLength))) {
        // The plain search is charged before it runs, one instruction for every 16 bytes left to
        // search.
        chargeInstructions(state, (sourceLength - start) / 16);
        const void* found =
            patternLength == 0 ? source + start : ::memmem(source + start, sourceLength - start, p, patternLength);
        if (found) {
            const auto offset = static_cast<Lua::Integer>(static_cast<const char*>(found) - source);
            lua.lua_pushinteger(state, offset + 1);
            // The one-based last byte. An empty pattern at the start gives 1 and 0, an end before
            // the beginning.
            lua.lua_pushinteger(state, offset + static_cast<Lua::Integer>(patternLength));
            return 2;
        }
    } else {
        MatchState ms;
        startMatch(ms, source, sourceLength, state, Jit);
        // The '^' is handled here and removed, as the matcher itself would take it for a plain
        // character.
        const bool anchor = *p == '^';
        if (anchor) ++p;
        const char* s = source + start;
        // The body also runs once at the very end of the subject, where a pattern that can be
        // empty still matches. An anchored pattern gets one try.
        do {
            ms.level = 0;
            ms.depth = 0;
            step(ms);
            if (const char* end = match(ms, s, p)) {
                if (!find) return pushCaptures(ms, s, end);
                lua.lua_pushinteger(state, s - source + 1);
                lua.lua_pushinteger(state, end - source);
                return pushCaptures(ms, nullptr, nullptr) + 2;
            }
        } while (s++ < ms.sourceEnd && !anchor);
    }
    lua.lua_pushnil(state);
    return 1;
}

template <bool Jit>
int find(lua_State* state) {
    return findOrMatch<Jit>(state, true);
}

template <bool Jit>
int matchFunction(lua_State* state) {
    return findOrMatch<Jit>(state, false);
}

// Upvalues: the subject, the pattern, the offset to go on from.
template <bool Jit>
int gmatchStep(lua_State* state) {
    const Lua::Api& lua = api();
    std::size_t length = 0;
    const char* source = lua.lua_tolstring(state, upvalueIndex(1), &length);
    const char* p = lua.lua_tolstring(state, upvalueIndex(2), nullptr);
    MatchState ms;
    startMatch(ms, source, length, state, Jit);
    // After an empty match at the end the stored offset is one past it, so the next call skips the
    // loop and returns nothing, which ends the script's for loop. The pattern goes to match()
    // unchanged, so a leading '^' is an ordinary character here.
    for (const char* s = source + lua.lua_tointeger(state, upvalueIndex(3)); s <= ms.sourceEnd; ++s) {
        ms.level = 0;
        ms.depth = 0;
        step(ms);
        if (const char* end = match(ms, s, p)) {
            Lua::Integer next = end - source;
            if (end == s) ++next; // an empty match: go on one further
            lua.lua_pushinteger(state, next);
            lua.lua_replace(state, upvalueIndex(3));
            return pushCaptures(ms, s, end);
        }
    }
    return 0;
}

template <bool Jit>
int gmatch(lua_State* state) {
    const Lua::Api& lua = api();
    lua.luaL_checklstring(state, 1, nullptr);
    lua.luaL_checklstring(state, 2, nullptr);
    // Drops extra arguments so that exactly subject, pattern and offset 0 become the three
    // upvalues, in the order gmatchStep reads them.
    lua.lua_settop(state, 2);
    lua.lua_pushinteger(state, 0);
    lua.lua_pushcclosure(state, &gmatchStep<Jit>, 3);
    return 1;
}

// The result of gsub, built as the runtime's buffer builds it: small pieces gather in a block of
// the frame, larger ones are strings on the Lua stack, joined so that the stack stays short.
struct Buffer {
    lua_State* state;
    // These strings must be the topmost ones, in order, whenever the buffer adds or joins pieces.
    int levels; // strings on the stack
    std::size_t used; // of the block
    char block[512];
};

void startBuffer(Buffer& b, lua_State* state) {
    b.state = state;
    b.levels = 0;
    b.used = 0;
}

void joinLevels(Buffer& b) {
    const Lua::Api& lua = api();
    while (b.levels > 1) {
        std::size_t top = 0, below = 0;
        lua.lua_tolstring(b.state, -1, &top);
        lua.lua_tolstring(b.state, -2, &below);
        // Joins only when the top is at least as long as the string below, or from 16 strings on,
        // so a long result is not copied for each small piece. On top of 1024 bytes a block of 512
        // stays apart; a second one joins it to 1024, and both then to 2048.
        if (b.levels < 16 && top < below) break;
        lua.lua_concat(b.state, 2);
        --b.levels;
    }
}

void pushBlock(Buffer& b) {
    if (b.used == 0) return;
    api().lua_pushlstring(b.state, b.block, b.used);
    b.used = 0;
    ++b.levels;
    joinLevels(b);
}

void addChar(Buffer& b, char c) {
    if (b.used == sizeof b.block) pushBlock(b);
    b.block[b.used++] = c;
}

void addString(Buffer& b, const char* s, std::size_t length) {
    if (length <= sizeof b.block - b.used) {
        std::memcpy(b.block + b.used, s, length);
        b.used += length;
        return;
    }
    // The block holds earlier text and must go first. With 500 bytes used, a piece of 20 does not
    // fit in the 12 left, so the block is pushed and the piece becomes a string of its own.
    pushBlock(b);
    api().lua_pushlstring(b.state, s, length);
    ++b.levels;
    joinLevels(b);
}

// Adds the string or number at the top of the stack.
void addValue(Buffer& b) {
    const Lua::Api& lua = api();
    // pushBlock would put the earlier text above the value and so in the wrong order; here it is
    // slipped in beneath.
    if (b.used > 0) {
        lua.lua_pushlstring(b.state, b.block, b.used);
        lua.lua_insert(b.state, -2);
        b.used = 0;
        ++b.levels;
    }
    lua.lua_tolstring(b.state, -1, nullptr); // a number becomes its text in place
    ++b.levels;
    joinLevels(b);
}

void pushResult(Buffer& b) {
    pushBlock(b);
    // With no strings at all lua_concat pushes an empty one, so there is a result in that case
    // too.
    api().lua_concat(b.state, b.levels);
    b.levels = 1;
}

void addReplacementText(MatchState& ms, Buffer& b, const char* s, const char* e) {
    std::size_t length = 0;
    const char* text = api().lua_tolstring(ms.state, 3, &length);
    for (std::size_t i = 0; i < length; ++i) {
        step(ms);
        if (text[i] != escape) {
            addChar(b, text[i]);
            continue;
        }
        ++i; // a '%' at the very end takes the string's terminating zero, as the runtime does
        // Any character but a digit stands for itself after '%', so "%%" adds one '%'. For a match
        // "ab", the text "<%0>" gives "<ab>".
        if (!isDigit(byteOf(text[i]))) {
            addChar(b, text[i]);
        } else if (text[i] == '0') {
            addString(b, s, static_cast<std::size_t>(e - s));
        } else {
            pushOneCapture(ms, text[i] - '1', s, e);
            addValue(b);
        }
    }
}

void addReplacement(MatchState& ms, Buffer& b, const char* s, const char* e) {
    const Lua::Api& lua = api();
    lua_State* state = ms.state;
    // The function and table cases leave one value on top of the stack for the check below. The
    // function gets all captures, the table is indexed with the first; without captures both get
    // the whole match.
    switch (lua.lua_type(state, 3)) {
    case Lua::typeNumber:
    case Lua::typeString: addReplacementText(ms, b, s, e); return;
    case Lua::typeFunction: {
        lua.lua_pushvalue(state, 3);
        const int count = pushCaptures(ms, s, e);
        lua.lua_call(state, count, 1);
        break;
    }
    default: // a table
        pushOneCapture(ms, 0, s, e);
        lua.lua_gettable(state, 3);
        break;
    }
    if (!lua.lua_toboolean(state, -1)) { // nil or false: the match stays
        lua.lua_settop(state, -2);
        lua.lua_pushlstring(state, s, static_cast<std::size_t>(e - s));
    } else if (!lua.lua_isstring(state, -1)) {
        lua.luaL_error(state, "invalid replacement value (a %s)", Lua::typeName(lua.lua_type(state, -1)));
    }
    addValue(b);
}

template <bool Jit>
int gsub(lua_State* state) {
    const Lua::Api& lua = api();
    // The replacement function may call gsub again: each level looks at the C stack first.
    if (stackLow()) fail(state, "C stack overflow");
    std::size_t sourceLength = 0;
    const char* source = lua.luaL_checklstring(state, 1, &sourceLength);
    const char* p = lua.luaL_checklstring(state, 2, nullptr);
    const int replacement = lua.lua_type(state, 3);
    // The default limit is the most matches there can be, one at each byte and one at the end: an
    // empty pattern matches "abc" 4 times. A limit of 0 or less leaves the text as it is.
    const auto most = static_cast<int>(optionalInteger(state, 4, static_cast<Lua::Integer>(sourceLength) + 1));
    if (replacement != Lua::typeNumber && replacement != Lua::typeString && replacement != Lua::typeFunction &&
        replacement != Lua::typeTable)
        lua.luaL_argerror(state, 3, "string/function/table expected");
    // Fixes the layout: the replacement stays at index 3 and the buffer's strings begin above
    // index 4.
    lua.lua_settop(state, 4);
    if (lua.lua_checkstack(state, 24) == 0) fail(state, "stack overflow");
    const bool anchor = *p == '^';
    if (anchor) ++p;
    MatchState ms;
    startMatch(ms, source, sourceLength, state, Jit);
    Buffer b;
    startBuffer(b, state);
    const char* s = source;
    int count = 0;
    while (count < most) {
        ms.level = 0;
        ms.depth = 0;
        step(ms);
        const char* end = match(ms, s, p);
        if (end) {
            ++count;
            addReplacement(ms, b, s, end);
        }
        // An empty match copies one byte and moves on, or the loop would stay in place. For "abc"
        // with "b*" replaced by "x" the result is "xaxxcx" after 4 matches.
        if (end && end > s)
            s = end;
        else if (s < ms.sourceEnd)
            addChar(b, *s++);
        else
            break;
        if (anchor) break;
    }
    // Whatever remains after the limit or an anchored try is copied unchanged.
    addString(b, s, static_cast<std::size_t>(ms.sourceEnd - s));
    pushResult(b);
    lua.lua_pushinteger(state, count);
    return 2;
}

// Upvalue: the runtime's string.rep. Counts the repetitions and the bytes as instructions, and
// makes an empty result at once rather than repeating nothing many times over.
int rep(lua_State* state) {
    const Lua::Api& lua = api();
    std::size_t length = 0, separatorLength = 0;
    lua.luaL_checklstring(state, 1, &length);
    const auto count = static_cast<int>(lua.luaL_checkinteger(state, 2));
    if (lua.lua_type(state, 3) > Lua::typeNil) lua.luaL_checklstring(state, 3, &separatorLength);
    if (count > 0) {
        // Worked out in double so that large counts do not overflow, and charged before the string
        // is built. Repeating "ab" 6400 times costs 3 * 6400 / 64 = 300. The cap keeps the
        // conversion to an integer in range.
        const double work = (static_cast<double>(length) + static_cast<double>(separatorLength) + 1) * count / 64;
        chargeInstructions(state, static_cast<std::size_t>(std::min(work, 1e15)));
        if (length == 0 && separatorLength == 0) {
            lua.lua_pushlstring(state, "", 0);
            return 1;
        }
    }
    lua.lua_pushvalue(state, upvalueIndex(1));
    // Puts the runtime's function beneath the arguments, as lua_call needs it, and passes all of
    // them on.
    lua.lua_insert(state, 1);
    lua.lua_call(state, lua.lua_gettop(state) - 1, 1);
    return 1;
}

// Whether the C stack has room for another level of a function that calls back into Lua.
int room(lua_State* state) {
    api().lua_pushboolean(state, stackLow() ? 0 : 1);
    return 1;
}

// Before a coroutine is resumed: false when there is no room for another level, or when as many
// are resumed inside one another already as Lua 5.1 allows; else one more is counted.
int enterResume(lua_State* state) {
    const bool entered = !stackLow() && nestedResumes < maxNestedResumes;
    // Counted only when the answer is true, so leaveResume belongs only after a successful enter.
    if (entered) ++nestedResumes;
    api().lua_pushboolean(state, entered ? 1 : 0);
    return 1;
}

// After the resume: one fewer; answers its arguments.
int leaveResume(lua_State* state) {
    if (nestedResumes > 0) --nestedResumes;
    // Returning the stack size hands all arguments back as results, so a resume call can be
    // wrapped in this function and keep its results.
    return api().lua_gettop(state);
}

// Pushes the library's function: table name, then field.
void pushLibraryFunction(const Lua::Api& lua, lua_State* state, const char* library, const char* name) {
    lua.lua_getfield(state, Lua::globalsIndex, library);
    lua.lua_getfield(state, -1, name);
    // Moves the function below the library table so that the table can be popped, leaving just the
    // function.
    lua.lua_insert(state, -2);
    lua.lua_settop(state, -2);
}

template <bool Jit>
void pushFunctions(const Lua::Api& lua, lua_State* state) {
    lua.lua_createtable(state, 0, 8);
    lua.lua_pushcclosure(state, &find<Jit>, 0);
    lua.lua_setfield(state, -2, "find");
    lua.lua_pushcclosure(state, &matchFunction<Jit>, 0);
    lua.lua_setfield(state, -2, "match");
    lua.lua_pushcclosure(state, &gmatch<Jit>, 0);
    lua.lua_setfield(state, -2, "gmatch");
    lua.lua_pushcclosure(state, &gsub<Jit>, 0);
    lua.lua_setfield(state, -2, "gsub");
    // string.rep is read now and kept as an upvalue, so a later change to the string table does
    // not affect what rep calls.
    pushLibraryFunction(lua, state, "string", "rep");
    lua.lua_pushcclosure(state, &rep, 1);
    lua.lua_setfield(state, -2, "rep");
    lua.lua_pushcclosure(state, &room, 0);
    lua.lua_setfield(state, -2, "room");
    lua.lua_pushcclosure(state, &enterResume, 0);
    lua.lua_setfield(state, -2, "enter");
    lua.lua_pushcclosure(state, &leaveResume, 0);
    lua.lua_setfield(state, -2, "leave");
}

} // namespace

// Leaves one new table on top of the stack. The variant is fixed here for the closures made, so
// they need not check for it on each call.
void pushHostFunctions(const Lua::Api& lua, lua_State* state, bool jit) {
    if (jit)
        pushFunctions<true>(lua, state);
    else
        pushFunctions<false>(lua, state);
}

} // namespace Plugin
