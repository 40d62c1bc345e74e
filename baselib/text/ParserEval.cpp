// The parser's constant-expression evaluator for #if, #elif, #eval, #evalfloat and the
// "$evalint" and "$evalfloat" groups: an integer and a double track computed side by side.
#include "baselib/text/Parser.h"

#include "baselib/text/ParserLocal.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace hxParserLocal;

namespace {

// Both limits size arrays on the stack in EvalTokenList; a longer expression ends in an error, not
// in a larger allocation.
constexpr int kMaxValues = 64;
constexpr int kMaxOperators = 64;

// One operand, with its integer and double tracks. prev and next are indexes into the array, with
// -1 for none, so a used operand can be unlinked without moving the others.
struct EvalValue {
    int32_t i;
    double f;
    int prev, next;
};

// One operator, linked like the values. Parentheses get no entry of their own; they survive only
// as the depth stored with each operator.
struct EvalOperator {
    int op;
    int priority;
    int depth;
    int prev, next;
};

// Operators are told by their text, so that a parser's own punctuation table, whose numbers
// may differ, still evaluates like the default one.
struct OperatorText {
    const char* text;
    int op;
};
const OperatorText kOperators[] = {
    {"&&", PUNCT_AND_AND},        {"||", PUNCT_OR_OR},       {">=", PUNCT_GREATER_EQUALS},
    {"<=", PUNCT_LESS_EQUALS},    {"==", PUNCT_EQUALS_EQUALS}, {"!=", PUNCT_NOT_EQUALS},
    {"++", PUNCT_PLUS_PLUS},      {"--", PUNCT_MINUS_MINUS},   {">>", PUNCT_SHIFT_RIGHT},
    {"<<", PUNCT_SHIFT_LEFT},     {"*", PUNCT_STAR},           {"/", PUNCT_SLASH},
    {"%", PUNCT_PERCENT},         {"+", PUNCT_PLUS},           {"-", PUNCT_MINUS},
    {"&", PUNCT_AMP},             {"|", PUNCT_BAR},            {"^", PUNCT_CARET},
    {"~", PUNCT_TILDE},           {"!", PUNCT_BANG},           {">", PUNCT_GREATER},
    {"<", PUNCT_LESS},            {":", PUNCT_COLON},          {"?", PUNCT_QUESTION},
};

int OperatorOf(const char* text) {
    for (const OperatorText& o : kOperators) {
        if (std::strcmp(o.text, text) == 0) {
            return o.op;
        }
    }
    // 0 stands for no known operator and is rejected by the caller's case 0.
    return 0;
}

// Minus is absent because a leading minus is folded into the number after it and never becomes an
// operator.
bool IsUnary(int op) { return op == PUNCT_TILDE || op == PUNCT_BANG; }

// Sums, products and negations are done unsigned and brought back here, because signed overflow is
// undefined: 2147483647 + 1 becomes -2147483648.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

} // namespace

// A higher number binds tighter, in the order C uses for these operators. '?' and ':' share one
// level, so that the leftmost of them is applied first.
int hxParser::PriorityOf(int op) {
    switch (op) {
    case PUNCT_TILDE:
    case PUNCT_BANG:
        return 16;
    case PUNCT_STAR:
    case PUNCT_SLASH:
    case PUNCT_PERCENT:
        return 15;
    case PUNCT_PLUS:
    case PUNCT_MINUS:
        return 14;
    case PUNCT_SHIFT_LEFT:
    case PUNCT_SHIFT_RIGHT:
        return 13;
    case PUNCT_GREATER_EQUALS:
    case PUNCT_LESS_EQUALS:
    case PUNCT_GREATER:
    case PUNCT_LESS:
        return 12;
    case PUNCT_EQUALS_EQUALS:
    case PUNCT_NOT_EQUALS:
        return 11;
    case PUNCT_AMP:
        return 10;
    case PUNCT_CARET:
        return 9;
    case PUNCT_BAR:
        return 8;
    case PUNCT_AND_AND:
        return 7;
    case PUNCT_OR_OR:
        return 6;
    case PUNCT_QUESTION:
    case PUNCT_COLON:
        return 5;
    default:
        return 0;
    }
}

// Works in two passes. The first checks the syntax and splits the tokens into a list of values and
// a list of operators; the second repeatedly picks an operator that may be applied, stores its
// result in the left operand and unlinks what was used up, until one value is left. The outputs
// may be null and are zeroed first, so a failure leaves zeros in them. The token list stays with
// the caller.
bool hxParser::EvalTokenList(hxToken* list, int32_t* intValue, double* floatValue, bool integer) {
    if (intValue) {
        *intValue = 0;
    }
    if (floatValue) {
        *floatValue = 0.0;
    }
    EvalValue values[kMaxValues];
    EvalOperator ops[kMaxOperators];
    int numValues = 0;
    int numOps = 0;
    // True when the last item was an operand. It tells a binary minus from a sign and catches two
    // operands or two binary operators in a row.
    bool afterValue = false;
    bool minusPending = false;
    int depth = 0;

    // Does not check for room, so each caller must compare numValues with kMaxValues first.
    auto addValue = [&](int32_t i, double f) {
        EvalValue& v = values[numValues];
        v.i = i;
        v.f = f;
        v.prev = numValues - 1;
        v.next = -1;
        if (numValues > 0) {
            values[numValues - 1].next = numValues;
        }
        numValues++;
    };

    for (const hxToken* t = list; t; t = t->next) {
        switch (t->type) {
        case TOKEN_NAME: {
            if (afterValue || minusPending) {
                Error("syntax error in #if/#elif");
                return false;
            }
            if (!TextIs(*t, "defined")) {
                Error("undefined name '%s' in #if/#elif", t->Text());
                return false;
            }
            // t is moved along inside the case, and the loop's own step then passes the last token
            // used here. The parentheses of defined(X) are consumed on the spot and never reach
            // depth.
            t = t->next;
            bool paren = false;
            if (t && TextIs(*t, "(")) {
                paren = true;
                t = t->next;
            }
            if (!t || t->type != TOKEN_NAME) {
                Error("defined() without name in #if/#elif");
                return false;
            }
            if (numValues >= kMaxValues) {
                Error("out of value space\n");
                return false;
            }
            bool defined = FindDefine(t->Text()) != nullptr;
            addValue(defined ? 1 : 0, defined ? 1.0 : 0.0);
            if (paren) {
                t = t->next;
                if (!t || !TextIs(*t, ")")) {
                    Error("defined missing ) in #if/#elif");
                    return false;
                }
            }
            afterValue = true;
            break;
        }
        case TOKEN_NUMBER: {
            if (afterValue) {
                Error("syntax error in #if/#elif");
                return false;
            }
            if (numValues >= kMaxValues) {
                Error("out of value space\n");
                return false;
            }
            hxToken* n = const_cast<hxToken*>(t);
            // The conversion keeps the low 32 bits, so 4294967295 becomes -1 on the integer track.
            int32_t i = static_cast<int32_t>(n->GetIntValue());
            double f = RoundToSingle(n->GetFloatValue());
            if (minusPending) {
                // Negated unsigned, so that -2147483648 can be written: 2147483648 already wraps
                // to the smallest integer, and its negation wraps to itself.
                i = Wrap(0u - static_cast<uint32_t>(i));
                f = -f;
            }
            addValue(i, f);
            afterValue = true;
            minusPending = false;
            break;
        }
        case TOKEN_PUNCTUATION: {
            // A sign must be followed directly by a number, so -(3) and - -3 are both refused
            // here.
            if (minusPending) {
                Error("misplaced minus sign in #if/#elif");
                return false;
            }
            if (TextIs(*t, "(")) {
                depth++;
                break;
            }
            if (TextIs(*t, ")")) {
                if (--depth < 0) {
                    Error("too many ) in #if/#elsif");
                    return false;
                }
                break;
            }
            int op = OperatorOf(t->Text());
            // These operators compute only the integer track, so they are refused when the double
            // is the wanted result.
            if (!integer && (op == PUNCT_TILDE || op == PUNCT_PERCENT || op == PUNCT_SHIFT_RIGHT ||
                             op == PUNCT_SHIFT_LEFT || op == PUNCT_AMP || op == PUNCT_BAR ||
                             op == PUNCT_CARET)) {
                Error("illigal operator '%s' on floating point operands\n", t->Text());
                return false;
            }
            switch (op) {
            case 0:
                Error("invalid operator '%s' in #if/#elif", t->Text());
                return false;
            case PUNCT_PLUS_PLUS:
            case PUNCT_MINUS_MINUS:
                Error("++ or -- used in #if/#elif");
                break;
            case PUNCT_MINUS:
                // A minus where an operand is due is a sign: in 3 - -2 the first minus is an
                // operator and the second only sets minusPending. The continue goes to the next
                // token, past the code that stores an operator.
                if (!afterValue) {
                    minusPending = true;
                    continue;
                }
                break;
            case PUNCT_TILDE:
            case PUNCT_BANG:
                if (afterValue) {
                    Error("! or ~ after value in #if/#elif");
                    return false;
                }
                break;
            default:
                if (!afterValue) {
                    Error("operator '%s' after operator in #if/#elif", t->Text());
                    return false;
                }
                break;
            }
            if (numOps >= kMaxOperators) {
                Error("out of operator space\n");
                return false;
            }
            EvalOperator& o = ops[numOps];
            o.op = op;
            o.priority = (op == PUNCT_PLUS_PLUS || op == PUNCT_MINUS_MINUS) ? 0 : PriorityOf(op);
            o.depth = depth;
            o.prev = numOps - 1;
            o.next = -1;
            if (numOps > 0) {
                ops[numOps - 1].next = numOps;
            }
            numOps++;
            afterValue = false;
            minusPending = false;
            break;
        }
        default:
            Error("unknown '%s' in #if/#elif", t->Text());
            return false;
        }
    }
    // Also catches an empty list and a lone minus sign, so the second pass can count on having at
    // least one value.
    if (!afterValue) {
        Error("trailing operator in #if/#elif");
        return false;
    }
    if (depth != 0) {
        Error("too many ( in #if/#elif");
        return false;
    }

    int firstValue = 0;
    int firstOp = numOps > 0 ? 0 : -1;
    bool questionPending = false;
    int32_t questionInt = 0;
    double questionFloat = 0.0;

    // Unlinks a value and moves firstValue on when the head goes. The slot itself is not reused,
    // so indexes held elsewhere stay valid.
    auto removeValue = [&](int v) {
        if (values[v].prev >= 0) {
            values[values[v].prev].next = values[v].next;
        } else {
            firstValue = values[v].next;
        }
        if (values[v].next >= 0) {
            values[values[v].next].prev = values[v].prev;
        }
    };

    while (firstOp >= 0) {
        int v = firstValue;
        int o = firstOp;
        // Walks right while the next operator is nested deeper, or binds tighter at the same
        // depth. 1 + 2 * 3 passes '+' and stops at '*', giving 1 + 6 = 7; in (1 + 2) * 3 the '+'
        // has depth 1 against 0 and goes first, giving 9. Equal priority stops the walk, so 10 - 4
        // - 3 is 3.
        while (ops[o].next >= 0) {
            int n = ops[o].next;
            if (ops[o].depth > ops[n].depth ||
                (ops[o].depth == ops[n].depth && ops[o].priority >= ops[n].priority)) {
                break;
            }
            // v has to stay the left operand of operator o. A unary operator has no left operand
            // of its own, so stepping over one leaves v in place.
            if (!IsUnary(ops[o].op)) {
                v = values[v].next;
                if (v < 0) {
                    Error("mising values in #if/#elif");
                    return false;
                }
            }
            o = n;
        }
        int op = ops[o].op;
        int r = values[v].next;
        // After this test right can be null only for a unary operator, which does not read it.
        if (!IsUnary(op) && r < 0) {
            Error("mising values in #if/#elif");
            return false;
        }
        EvalValue& left = values[v];
        const EvalValue* right = r >= 0 ? &values[r] : nullptr;
        switch (op) {
        case PUNCT_AND_AND:
            // Both sides have been worked out by now, as tighter operators go first. There is no
            // short cut: 0 && 1 / 0 still fails on the division.
            left.i = (left.i && right->i) ? 1 : 0;
            left.f = (left.f != 0.0 && right->f != 0.0) ? 1.0 : 0.0;
            break;
        case PUNCT_OR_OR:
            left.i = (left.i || right->i) ? 1 : 0;
            left.f = (left.f != 0.0 || right->f != 0.0) ? 1.0 : 0.0;
            break;
        case PUNCT_GREATER_EQUALS:
            left.i = left.i >= right->i;
            left.f = left.f >= right->f ? 1.0 : 0.0;
            break;
        case PUNCT_LESS_EQUALS:
            left.i = left.i <= right->i;
            left.f = left.f <= right->f ? 1.0 : 0.0;
            break;
        case PUNCT_GREATER:
            left.i = left.i > right->i;
            left.f = left.f > right->f ? 1.0 : 0.0;
            break;
        case PUNCT_LESS:
            left.i = left.i < right->i;
            left.f = left.f < right->f ? 1.0 : 0.0;
            break;
        case PUNCT_EQUALS_EQUALS:
            left.i = left.i == right->i;
            left.f = left.f == right->f ? 1.0 : 0.0;
            break;
        case PUNCT_NOT_EQUALS:
            left.i = left.i != right->i;
            left.f = left.f != right->f ? 1.0 : 0.0;
            break;
        case PUNCT_SHIFT_RIGHT:
            // The count is cut to its low five bits, since shifting a 32-bit value by 32 or more
            // is undefined; a count of 33 shifts by 1.
            left.i = left.i >> (right->i & 31); // arithmetic for negative values
            break;
        case PUNCT_SHIFT_LEFT:
            left.i = Wrap(static_cast<uint32_t>(left.i) << (right->i & 31));
            break;
        case PUNCT_STAR:
            left.i = Wrap(static_cast<uint32_t>(left.i) * static_cast<uint32_t>(right->i));
            left.f = left.f * right->f;
            break;
        case PUNCT_SLASH:
            if (right->i == 0 || right->f == 0.0) {
                Error("divide by zero in #if/#elif\n");
                return false;
            }
            // The smallest integer divided by -1 wraps to itself instead of trapping.
            left.i = (right->i == -1) ? Wrap(0u - static_cast<uint32_t>(left.i)) : left.i / right->i;
            left.f = left.f / right->f;
            break;
        case PUNCT_PERCENT:
            if (right->i == 0) {
                Error("divide by zero in #if/#elif\n");
                return false;
            }
            // Anything modulo -1 is 0, and answering directly avoids the overflow of dividing the
            // smallest integer by -1.
            left.i = (right->i == -1) ? 0 : left.i % right->i;
            break;
        case PUNCT_PLUS:
            left.i = Wrap(static_cast<uint32_t>(left.i) + static_cast<uint32_t>(right->i));
            left.f = left.f + right->f;
            break;
        case PUNCT_MINUS:
            left.i = Wrap(static_cast<uint32_t>(left.i) - static_cast<uint32_t>(right->i));
            left.f = left.f - right->f;
            break;
        case PUNCT_AMP:
            left.i &= right->i;
            break;
        case PUNCT_BAR:
            left.i |= right->i;
            break;
        case PUNCT_CARET:
            left.i ^= right->i;
            break;
        case PUNCT_TILDE:
            left.i = ~left.i;
            break;
        case PUNCT_BANG:
            left.i = !left.i;
            left.f = left.f == 0.0 ? 1.0 : 0.0;
            break;
        case PUNCT_QUESTION:
            // There is one slot for a pending condition, so a second '?' reached before the ':' of
            // the first is an error.
            if (questionPending) {
                Error("? after ? in #if/#elif");
                return false;
            }
            questionPending = true;
            questionInt = left.i;
            questionFloat = left.f;
            break;
        case PUNCT_COLON:
            if (!questionPending) {
                Error(": without ? in #if/#elif");
                return false;
            }
            // The condition is judged on the track the caller wants. For 0 ? 2 : 3 the '?' saves 0
            // and drops that value, leaving 2 and 3; the ':' then copies 3 over 2 and drops the
            // right one.
            if (integer) {
                if (questionInt == 0) {
                    left.i = right->i;
                }
            } else if (questionFloat == 0.0) {
                left.f = right->f;
            }
            questionPending = false;
            break;
        default:
            break;
        }
        if (!IsUnary(op)) {
            // A binary result sits in the left value, so the right one goes. '?' is the exception:
            // its condition is already saved, and its right value must remain for ':'.
            removeValue(op == PUNCT_QUESTION ? v : r);
        }
        // Each round unlinks exactly one operator, which is what ends the loop.
        if (ops[o].prev >= 0) {
            ops[ops[o].prev].next = ops[o].next;
        } else {
            firstOp = ops[o].next;
        }
        if (ops[o].next >= 0) {
            ops[ops[o].next].prev = ops[o].prev;
        }
    }
    if (intValue) {
        *intValue = values[firstValue].i;
    }
    if (floatValue) {
        *floatValue = values[firstValue].f;
    }
    return true;
}

// A name met while collecting an expression: "defined" and the name after it are kept;
// any other name must be a define and is expanded in place.
bool hxParser::CollectEvalName(const hxToken* token, bool dollar, bool* definedState, hxToken** last,
                               hxToken** list) {
    auto append = [&]() {
        hxToken* c = CopyToken(token);
        if (*last) {
            (*last)->next = c;
        } else {
            *list = c;
        }
        *last = c;
    };
    // The name after "defined" is kept unexpanded, because the test is about the name and not its
    // value. Only a name clears the state, so it lasts across the "(" of defined(X).
    if (*definedState) {
        append();
        *definedState = false;
        return true;
    }
    if (TextIs(*token, "defined")) {
        append();
        *definedState = true;
        return true;
    }
    hxDefine* define = FindDefine(token->Text());
    if (!define) {
        // An undefined name fails both kinds of expression, but in a dollar group it is reported
        // only as a warning.
        if (dollar) {
            Warning("can't Evaluate '%s', not defined", token->Text());
        } else {
            Error("can't Evaluate '%s', not defined", token->Text());
        }
        return false;
    }
    // Nothing is added to the list here. The expansion is pushed for the caller's loop to read, so
    // names inside it pass through this method in turn.
    return PushExpansion(token, define);
}

bool hxParser::EvalDirectiveLine(int32_t* intValue, double* floatValue, bool integer) {
    if (intValue) {
        *intValue = 0;
    }
    if (floatValue) {
        *floatValue = 0.0;
    }
    hxToken token;
    if (!ReadLineToken(&token)) {
        Error("no value after #if/#elif");
        return false;
    }
    // Owns the copied tokens, so every return below frees them. CollectEvalName gets pointers to
    // both ends because it may have to set the head as well as the tail.
    TokenList list;
    bool definedState = false;
    do {
        if (token.type == TOKEN_NUMBER || token.type == TOKEN_PUNCTUATION) {
            list.Append(CopyToken(&token));
        } else if (token.type == TOKEN_NAME) {
            if (!CollectEvalName(&token, false, &definedState, &list.tail, &list.head)) {
                return false;
            }
        } else {
            Error("can't Evaluate '%s'", token.Text());
            return false;
        }
    } while (ReadLineToken(&token));
    return EvalTokenList(list.head, intValue, floatValue, integer);
}

bool hxParser::EvalDollarGroup(int32_t* intValue, double* floatValue, bool integer) {
    if (intValue) {
        *intValue = 0;
    }
    if (floatValue) {
        *floatValue = 0.0;
    }
    hxToken token;
    // Unlike a directive, the group is read with ReadSourceToken and may run over several lines;
    // its closing parenthesis ends it.
    if (!ReadSourceToken(&token) || !TextIs(token, "(")) {
        Error("no leading ( after $evalint/$evalfloat");
        return false;
    }
    if (!ReadSourceToken(&token)) {
        Error("nothing to Evaluate");
        return false;
    }
    TokenList list;
    bool definedState = false;
    // Starts at 1 for the parenthesis already read. In $evalint((1+2)*3) the inner pair goes 2,
    // then 1 and is kept, while the last ")" reaches 0 and is left out, so (1+2)*3 is evaluated.
    int depth = 1;
    do {
        if (token.type == TOKEN_NUMBER || token.type == TOKEN_PUNCTUATION) {
            if (TextIs(token, "(")) {
                depth++;
            } else if (TextIs(token, ")")) {
                if (--depth == 0) {
                    break;
                }
            }
            list.Append(CopyToken(&token));
        } else if (token.type == TOKEN_NAME) {
            if (!CollectEvalName(&token, true, &definedState, &list.tail, &list.head)) {
                return false;
            }
        } else {
            Error("can't Evaluate '%s'", token.Text());
            return false;
        }
    } while (ReadSourceToken(&token));
    return EvalTokenList(list.head, intValue, floatValue, integer);
}

// Builds the sign as a token of its own, with each field set by hand. linesCrossed is 0 so that it
// counts as part of the current line.
void hxParser::UnreadMinusToken() {
    hxToken token;
    token.Assign("-");
    token.type = TOKEN_PUNCTUATION;
    token.subtype = PUNCT_MINUS;
    token.line = sources ? sources->GetLineNum() : 0;
    token.linesCrossed = 0;
    token.flags = 0;
    token.intValue = 0;
    token.floatValue = 0.0;
    token.whiteSpaceStart = nullptr;
    token.whiteSpaceEnd = nullptr;
    UnreadSourceToken(&token);
}

// Puts the result back as a number token that holds only the magnitude, with a separate minus
// token for a negative one. With dollar set the token also carries its computed values; otherwise
// it has just its text.
void hxParser::PushResultTokens(int32_t intValue, double floatValue, bool integer, bool dollar) {
    hxToken token;
    char text[512];
    bool negative;
    token.type = TOKEN_NUMBER;
    token.line = sources ? sources->GetLineNum() : 0;
    token.linesCrossed = 0;
    token.flags = 0;
    token.intValue = 0;
    token.floatValue = 0.0;
    token.whiteSpaceStart = nullptr;
    token.whiteSpaceEnd = nullptr;
    if (integer) {
        negative = intValue < 0;
        // The magnitude of the smallest integer only fits unsigned.
        uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(intValue) : static_cast<uint32_t>(intValue);
        std::snprintf(text, sizeof(text), "%u", magnitude);
        token.subtype = NUMBER_INTEGER | NUMBER_DECIMAL | NUMBER_LONG;
        if (dollar) {
            token.subtype |= NUMBER_VALUES_VALID;
            token.intValue = magnitude;
            token.floatValue = magnitude;
        }
    } else {
        // The text has two decimals, but a dollar result keeps the full double beside it: 1.234
        // reads "1.23" while floatValue stays 1.234. For #evalfloat the value is rounded to single
        // precision first.
        double value = dollar ? floatValue : RoundToSingle(floatValue);
        negative = value < 0.0;
        double magnitude = std::fabs(value);
        std::snprintf(text, sizeof(text), "%1.2f", magnitude);
        token.subtype = NUMBER_FLOAT | NUMBER_LONG | NUMBER_DECIMAL;
        if (dollar) {
            token.subtype |= NUMBER_VALUES_VALID;
            token.floatValue = magnitude;
            if (!(magnitude >= 0.0)) {
                token.intValue = 0; // NaN
            } else if (magnitude >= 4294967295.0) {
                token.intValue = 0xFFFFFFFFu;
            } else {
                token.intValue = static_cast<uint32_t>(magnitude);
            }
        }
    }
    token.Assign(text);
    UnreadSourceToken(&token);
    // Tokens put back are read last in, first out, so the minus goes after the number: -5 is read
    // as "-" and then "5".
    if (negative) {
        UnreadMinusToken();
    }
}

bool hxParser::HandleDollar() {
    hxToken token;
    if (!ReadSourceToken(&token)) {
        Error("found '$' without name");
        return false;
    }
    if (token.linesCrossed > 0) {
        UnreadSourceToken(&token);
        Error("found '$' at end of line");
        return false;
    }
    if (token.type != TOKEN_NAME) {
        // A '$' before anything but the two known names gives false without an error, and the
        // token is put back so that it is not lost.
        UnreadSourceToken(&token);
        return false;
    }
    bool integer;
    if (TextIs(token, "evalint")) {
        integer = true;
    } else if (TextIs(token, "evalfloat")) {
        integer = false;
    } else {
        UnreadSourceToken(&token);
        return false;
    }
    int32_t intValue;
    double floatValue;
    if (!EvalDollarGroup(&intValue, &floatValue, integer)) {
        return false;
    }
    PushResultTokens(intValue, floatValue, integer, true);
    return true;
}
