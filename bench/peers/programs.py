"""Writes every program the peer comparison runs, ours and the peers', into
one folder. Each workload is written once per language from the same
numbers, so the files stay equivalent when a number changes."""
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


def write(folder, name, text):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def freq(i):
    return 220.0 + i


def synthesis(folder):
    # Ours: the voices in an array, each patched into the dac.
    write(folder, "synth.rr", f"""SinOsc voices[{VOICES}];
for (0 => int i; i < {VOICES}; i++) {{
    voices[i] => dac;
    220.0 + i => voices[i].freq;
    {1.0 / VOICES} => voices[i].gain;
}}
{SECONDS}::second => now;
""")
    # Csound: one instrument holding every oscillator, summed into one
    # signal (faster in Csound than one note per oscillator).
    for ksmps in (1, 64):
        lines = ["<CsoundSynthesizer>", "<CsOptions>", "-n -d -m0", "</CsOptions>",
                 "<CsInstruments>", f"sr = {RATE}", f"ksmps = {ksmps}", "nchnls = 2",
                 "0dbfs = 1", "gisine ftgen 1, 0, 16384, 10, 1", "instr 1", "  aout = 0"]
        for i in range(VOICES):
            lines.append(f"  a{i} oscili {1.0 / VOICES}, {freq(i)}, gisine")
            lines.append(f"  aout = aout + a{i}")
        lines += ["  outs aout, aout", "endin", "</CsInstruments>", "<CsScore>",
                  f"i 1 0 {SECONDS}", "e", "</CsScore>", "</CsoundSynthesizer>"]
        write(folder, f"synth_k{ksmps}.csd", "\n".join(lines) + "\n")
    # Pure Data: osc~ objects into both dac~ inlets; DSP on at load, quit
    # after the logical length.
    lines = ["#N canvas 0 0 800 600 12;", "#X obj 10 10 dac~;", "#X obj 10 40 loadbang;",
             f"#X obj 10 70 delay {SECONDS * 1000};", "#X msg 10 100 \\; pd quit;",
             "#X msg 100 100 \\; pd dsp 1;"]
    conns = ["#X connect 1 0 2 0;", "#X connect 2 0 3 0;", "#X connect 1 0 4 0;"]
    for i in range(VOICES):
        lines.append(f"#X obj 100 {10 + i} osc~ {freq(i)};")
        lines.append(f"#X obj 200 {10 + i} *~ {1.0 / VOICES};")
        osc = 5 + 2 * i
        conns += [f"#X connect {osc} 0 {osc + 1} 0;", f"#X connect {osc + 1} 0 0 0;",
                  f"#X connect {osc + 1} 0 0 1;"]
    write(folder, "synth.pd", "\n".join(lines + conns) + "\n")


def language(folder):
    write(folder, "fib.rr", f"""fun int fib(int n) {{ if (n < 2) return n; return fib(n - 1) + fib(n - 2); }}
<<< fib({FIB_N}) >>>;
""")
    write(folder, "fib.lua", f"""local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib({FIB_N}))
""")
    write(folder, "fib.py", f"""def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)
print(fib({FIB_N}))
""")
    write(folder, "madd.rr", f"""0.0 => float acc;
for (0 => int i; i < {LOOP_N}; i++) acc * 0.999999 + 1.0 => acc;
<<< acc >>>;
""")
    write(folder, "madd.lua", f"""local acc = 0.0
for i = 0, {LOOP_N - 1} do acc = acc * 0.999999 + 1.0 end
print(acc)
""")
    # Inside a function: Python's locals are its fast path.
    write(folder, "madd.py", f"""def main():
    acc = 0.0
    for i in range({LOOP_N}):
        acc = acc * 0.999999 + 1.0
    print(acc)
main()
""")
    # Start-up alone: one trivial statement (an empty file does not parse).
    write(folder, "empty.rr", "0 => int nothing;\n")
    write(folder, "empty.lua", "local nothing = 0\n")
    write(folder, "empty.py", "nothing = 0\n")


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
    # Functions with locals, a counted loop, a branch and a while loop, in
    # both languages line for line; nothing is called, so a run is start-up
    # plus compile.
    rr, lua = [], []
    f = 0
    while len(rr) < COMPILE_LINES:
        rr += [f"fun int work{f}(int n, float x) {{",
               "    0 => int total;",
               "    for (0 => int i; i < n; i++) {",
               "        if (i % 3 == 0) i +=> total; else total - 1 => total;",
               "        x * 0.5 + i => x;",
               "    }",
               "    while (total > 100) { total / 2 => total; }",
               "    total * 2 + 1 => int doubled;",
               "    return doubled + n;",
               "}"]
        lua += [f"function work{f}(n, x)",
                "    local total = 0",
                "    for i = 0, n - 1 do",
                "        if i % 3 == 0 then total = total + i else total = total - 1 end",
                "        x = x * 0.5 + i",
                "    end",
                "    while total > 100 do total = total // 2 end",
                "    local doubled = total * 2 + 1",
                "    return doubled + n",
                "end"]
        f += 1
    write(folder, "compile.rr", "\n".join(rr) + "\n")
    write(folder, "compile.lua", "\n".join(lua) + "\n")
    return len(rr)


def write_all(folder):
    synthesis(folder)
    language(folder)
    scheduling(folder)
    compiling(folder)


if __name__ == "__main__":
    os.makedirs(sys.argv[1], exist_ok=True)
    write_all(sys.argv[1])
