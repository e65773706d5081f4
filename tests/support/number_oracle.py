#!/usr/bin/env python3
"""Expected results for the differential tests of the decimal numbers: the
driver's (no argument) and the add-in's (argument "addin").

Python's decimal module implements the same General Decimal Arithmetic as
decNumber, so under the same context (16 digits, half up, exponents -383 to
384, clamping on, no traps) it computes the same results independently.
The numbers' own steps on top of the arithmetic (trimming after * and /,
rounding to places through a power of ten, the text of a value) are
rebuilt here from their rules.

A fixed seed keeps the cases the same on every run. One case per line,
fields separated by tabs:
    driver:  op  a  b  text  exponent  [ok]
    add-in:  op  a  b  text  [ok]
An operand "u:N" (the driver's only) is built from the unsigned 64-bit
integer N, any other operand from its text. "exponent" is the stored
exponent of the result ("-" for infinities and null); "ok" is the flag of
fromString.
"""

import decimal
import random
import sys
from decimal import Decimal

# The driver's number keeps a value that already has no more places than
# asked, takes unsigned 64-bit integers, and has the norm and rem
# operations; the add-in's number has none of these and prints no exponent.
ADDIN = sys.argv[1:] == ["addin"]

CTX = decimal.Context(prec=16, rounding=decimal.ROUND_HALF_UP, Emax=384,
                      Emin=-383, capitals=1, clamp=1, flags=[], traps=[])
ERRORS = (decimal.InvalidOperation, decimal.DivisionByZero, decimal.Overflow,
          decimal.Underflow)


def make(token):
    if token.startswith("u:"):
        return Decimal(int(token[2:]))  # exact, all twenty digits
    return CTX.create_decimal(token)


def trim(x):
    """Trailing zeros of the fraction go; an integer keeps its zeros unless
    its exponent is already positive; a zero gets exponent 0."""
    if not x.is_finite():
        return x
    sign, digits, exp = x.as_tuple()
    if x.is_zero():
        return Decimal((sign, (0,), 0))
    digits = list(digits)
    while len(digits) > 1 and digits[-1] == 0 and exp != 0:
        digits.pop()
        exp += 1
    return Decimal((sign, tuple(digits), exp))


def mul(a, b):
    return trim(CTX.multiply(a, b))


def div(a, b):
    return trim(CTX.divide(a, b))


def power(x, n):
    if n < 0:
        return div(Decimal(1), power(x, -n))
    if n == 0:
        return Decimal(1)
    if n == 1:
        return x
    if n % 2:
        return mul(power(x, n - 1), x)
    half = power(x, n // 2)
    return mul(half, half)


def round_places(x, places):
    trimmed = trim(x)
    if not ADDIN and trimmed.is_finite() and trimmed.as_tuple().exponent >= -places:
        return trimmed.copy_abs() if trimmed.is_zero() else trimmed
    scale = power(Decimal(10), places)
    r = CTX.multiply(trim(x), scale)
    r = CTX.to_integral_value(r)
    r = CTX.divide(trim(r), scale)
    return r.copy_abs() if r.is_zero() else r


def text(x):
    return "NaN" if x.is_nan() else str(trim(x))


def exponent(x):
    return str(x.as_tuple().exponent) if x.is_finite() else "-"


def random_operand(rng):
    kind = rng.random()
    if kind < 0.03:
        return rng.choice(["NaN", "Infinity", "-Infinity", "0", "-0",
                           "0.000", "-0.00", "0E+5", "-0E-7"])
    if kind < 0.09 and not ADDIN:
        return "u:%d" % rng.choice([rng.randrange(2**64), 2**64 - 1,
                                    rng.randrange(10**15, 10**17),
                                    rng.randrange(10**6)])
    if rng.random() < 0.1:
        ndigits = rng.randint(17, 22)  # rounded on input
    else:
        ndigits = rng.randint(1, 16)
    digits = [rng.randint(0, 9) for _ in range(ndigits)]
    digits[0] = rng.randint(1, 9)
    tail = rng.random()
    if tail < 0.2:
        digits[-1] = 5  # ties of half-up
    elif tail < 0.35:
        for i in range(rng.randint(1, ndigits) - 1, ndigits):
            if i > 0:
                digits[i] = 0
    where = rng.random()
    if where < 0.8:
        exp = rng.randint(-8, 3)
    elif where < 0.95:
        exp = rng.randint(-25, 20)
    else:
        exp = rng.choice([rng.randint(-410, -370), rng.randint(360, 390)])
    sign = 1 if rng.random() < 0.3 else 0
    value = Decimal((sign, tuple(digits), exp))
    # Either the scientific text or a plain one with all its digits.
    if rng.random() < 0.5 or not -30 < exp < 30:
        return str(value)
    return format(value, "f")


def main():
    rng = random.Random(20261217 if ADDIN else 20240611)
    out = sys.stdout
    per_op = 500

    def emit(op, a, b, result, extra=None):
        fields = [op, a, b, text(result)]
        if not ADDIN:
            fields.append(exponent(result))
        if extra is not None:
            fields.append(extra)
        out.write("\t".join(fields) + "\n")

    for _ in range(per_op):
        token = random_operand(rng)
        if token.startswith("u:"):
            token = str(make(token))
        CTX.clear_flags()
        value = make(token)
        ok = not any(CTX.flags[e] for e in ERRORS)
        emit("str", token, "-", value, "1" if ok else "0")
    binary = [("add", CTX.add), ("sub", CTX.subtract), ("mul", mul), ("div", div)]
    if not ADDIN:
        for _ in range(per_op):
            token = random_operand(rng)
            emit("norm", token, "-", trim(make(token)))
        binary.append(("rem", lambda a, b: trim(CTX.remainder(a, b))))
    for op, fn in binary:
        for _ in range(per_op):
            a, b = random_operand(rng), random_operand(rng)
            if op in ("div", "rem") and rng.random() < 0.02:
                b = rng.choice(["0", "-0.00"])
            emit(op, a, b, fn(make(a), make(b)))
    for _ in range(per_op):
        a = random_operand(rng)
        places = rng.choice([0, 1, 2, 2, 2, 3, 4, 6, 8, -1, -2, -3,
                             rng.randint(-20, 20)])
        emit("round", a, str(places), round_places(make(a), places))


if __name__ == "__main__":
    main()
