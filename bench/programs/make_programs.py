"""Writes the engine's whole-program benchmarks into one folder: 500 summed
sines, recursive fib, a float multiply-add loop, an almost empty program,
10,000 waiting shreds, a generated 20,000-line program to compile, and
method calls, plain calls and a class's recursive fib."""
import os
import sys

VOICES = 500
SECONDS = 60
RATE = 44100
FIB_N = 27
LOOP_N = 10_000_000
SHREDS = 10_000
SHRED_SECONDS = 10
COMPILE_LINES = 20_000
CALLS_N = 10_000_000
CLASS_FIB_N = 32


def write(folder, name, text):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def synthesis(folder):
    write(folder, "synth.rr", f"""SinOsc voices[{VOICES}];
for (0 => int i; i < {VOICES}; i++) {{
    voices[i] => dac;
    220.0 + i => voices[i].freq;
    {1.0 / VOICES} => voices[i].gain;
}}
{SECONDS}::second => now;
""")


def language(folder):
    write(folder, "fib.rr", f"""fun int fib(int n) {{ if (n < 2) return n; return fib(n - 1) + fib(n - 2); }}
<<< fib({FIB_N}) >>>;
""")
    write(folder, "madd.rr", f"""0.0 => float acc;
for (0 => int i; i < {LOOP_N}; i++) acc * 0.999999 + 1.0 => acc;
<<< acc >>>;
""")
    # Start-up alone: one trivial statement (an empty file does not parse).
    write(folder, "empty.rr", "0 => int nothing;\n")


def calls(folder, n=CALLS_N, fib_n=CLASS_FIB_N):
    """Calls: a method of an object in a file's variable (which the call
    holds while it runs), a plain function, and a class's fib calling
    itself on `this`. `n` and `fib_n` make smaller ones for callgrind."""
    write(folder, "methods.rr", f"""class Counter {{ int n; fun void bump(int k) {{ k +=> n; }} }}
Counter c;
for (0 => int i; i < {n}; i++) c.bump(1);
<<< c.n >>>;
""")
    write(folder, "plain_calls.rr", f"""0 => int total;
fun int add(int a, int b) {{ return a + b; }}
for (0 => int i; i < {n}; i++) add(total, 1) => total;
<<< total >>>;
""")
    write(folder, "class_fib.rr", f"""class Fib {{ fun int fib(int n) {{ if (n < 2) return n; return fib(n - 1) + fib(n - 2); }} }}
Fib f;
<<< f.fib({fib_n}) >>>;
""")


def scheduling(folder):
    write(folder, "shreds_same.rr", f"""fun void beat() {{ while (true) 1::ms => now; }}
for (0 => int i; i < {SHREDS}; i++) spork ~ beat();
{SHRED_SECONDS}::second => now;
""")
    # 97 different periods from 1 ms to 1.96 ms.
    write(folder, "shreds_mixed.rr", f"""fun void beat(dur period) {{ while (true) period => now; }}
for (0 => int i; i < {SHREDS}; i++) spork ~ beat((1.0 + (i % 97) / 100.0)::ms);
{SHRED_SECONDS}::second => now;
""")


def compiling(folder):
    # Functions with locals, a counted loop, a branch and a while loop;
    # nothing is called, so a run is start-up plus compile.
    lines = []
    f = 0
    while len(lines) < COMPILE_LINES:
        lines += [f"fun int work{f}(int n, float x) {{",
                  "    0 => int total;",
                  "    for (0 => int i; i < n; i++) {",
                  "        if (i % 3 == 0) i +=> total; else total - 1 => total;",
                  "        x * 0.5 + i => x;",
                  "    }",
                  "    while (total > 100) { total / 2 => total; }",
                  "    total * 2 + 1 => int doubled;",
                  "    return doubled + n;",
                  "}"]
        f += 1
    write(folder, "compile.rr", "\n".join(lines) + "\n")


def write_all(folder):
    synthesis(folder)
    language(folder)
    calls(folder)
    scheduling(folder)
    compiling(folder)


if __name__ == "__main__":
    os.makedirs(sys.argv[1], exist_ok=True)
    write_all(sys.argv[1])
