"""Callers of VoRQ, each a program (ssh -tt, mostly) in a pseudo-terminal of
80x25, scripted against what the terminal shows; many are run at once from one
loop. Used by the door's end-to-end test and by its load benchmark.

A script is a generator that is given its Caller: it sends keys with
caller.send() and yields what it waits for (an Expect, AnyOf, Barrier or
Exit); it resumes when that holds. Every wait has a deadline."""

import codecs
import fcntl
import os
import pty
import selectors
import signal
import struct
import termios
import time

ROWS, COLUMNS = 25, 80


class Screen:
    """What a terminal of 80x25 shows after the bytes fed to it, as far as the
    program's sequences go: glyphs, cursor moves, erasing, line feeds with
    scrolling, autowrap on or off. Each cell remembers when it last changed
    (the screen's epoch then), so that a wait can ask for text drawn anew."""

    def __init__(self, encoding="utf-8"):
        self.cells = [[" "] * COLUMNS for _ in range(ROWS)]
        self.stamps = [[0] * COLUMNS for _ in range(ROWS)]
        self.epoch = 1
        self.row = self.column = 0
        self.wrap = True
        self.pending_wrap = False
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")
        self.state = "ground"
        self.sequence = ""
        self.replies = b""
        self.fed_at = 0.0

    def text(self, row, column, length):
        """`length` glyphs from (row, column), counted from 1."""
        return "".join(self.cells[row - 1][column - 1 : column - 1 + length])

    def drawn_since(self, row, column, text, since):
        """Whether `text` shows at (row, column) and each of its non-blank
        glyphs was drawn at or after epoch `since`."""
        if self.text(row, column, len(text)) != text:
            return False
        stamps = self.stamps[row - 1]
        return all(stamps[column - 1 + i] >= since for i, ch in enumerate(text) if ch != " ")

    def dump(self):
        return "\n".join(f"{r + 1:2} |{''.join(line)}|" for r, line in enumerate(self.cells))

    def feed(self, data):
        self.fed_at = time.monotonic()
        for ch in self.decoder.decode(data):
            self._char(ch)

    def _set(self, row, column, ch):
        self.cells[row][column] = ch
        self.stamps[row][column] = self.epoch

    def _erase(self, row, start, end):
        for column in range(start, end):
            self._set(row, column, " ")

    def _line_feed(self):
        if self.row < ROWS - 1:
            self.row += 1
            return
        self.cells.pop(0)
        self.stamps.pop(0)
        self.cells.append([" "] * COLUMNS)
        self.stamps.append([self.epoch] * COLUMNS)

    def _char(self, ch):
        if self.state == "escape":
            if ch == "[":
                self.state, self.sequence = "csi", ""
            elif ch == "]":
                self.state = "osc"
            elif " " <= ch <= "/":
                self.state = "escape-intermediate"
            else:
                self.state = "ground"
            return
        if self.state == "escape-intermediate":
            if not (" " <= ch <= "/"):
                self.state = "ground"
            return
        if self.state == "osc":
            if ch in "\x07\x9c":
                self.state = "ground"
            elif ch == "\x1b":
                self.state = "escape"
            return
        if self.state == "csi":
            if "@" <= ch <= "~":
                self.state = "ground"
                self._csi(self.sequence, ch)
            else:
                self.sequence += ch
            return
        if ch == "\x1b":
            self.state = "escape"
        elif ch == "\r":
            self.column, self.pending_wrap = 0, False
        elif ch in "\n\x0b\x0c":
            self.pending_wrap = False
            self._line_feed()
        elif ch == "\b":
            self.column, self.pending_wrap = max(0, self.column - 1), False
        elif ch == "\t":
            self.column = min(COLUMNS - 1, (self.column // 8 + 1) * 8)
        elif ch < " " or ch == "\x7f":
            pass
        else:
            if self.pending_wrap:
                self.column, self.pending_wrap = 0, False
                self._line_feed()
            self._set(self.row, self.column, ch)
            if self.column < COLUMNS - 1:
                self.column += 1
            elif self.wrap:
                self.pending_wrap = True

    def _csi(self, body, final):
        private = body[:1] in ("?", ">", "=", "<")
        fields = (body[1:] if private else body).split(";")
        numbers = [int(f) if f.isdigit() else 0 for f in fields]

        def number(i, default=1):
            return numbers[i] if i < len(numbers) and numbers[i] else default

        self.pending_wrap = False
        if private:
            if final in "hl" and 7 in numbers:
                self.wrap = final == "h"
            return
        if final in "Hf":
            self.row = min(ROWS, number(0)) - 1
            self.column = min(COLUMNS, number(1)) - 1
        elif final == "A":
            self.row = max(0, self.row - number(0))
        elif final == "B":
            self.row = min(ROWS - 1, self.row + number(0))
        elif final == "C":
            self.column = min(COLUMNS - 1, self.column + number(0))
        elif final == "D":
            self.column = max(0, self.column - number(0))
        elif final == "G":
            self.column = min(COLUMNS, number(0)) - 1
        elif final == "d":
            self.row = min(ROWS, number(0)) - 1
        elif final == "J":
            mode = number(0, 0)
            if mode == 0:
                self._erase(self.row, self.column, COLUMNS)
                for r in range(self.row + 1, ROWS):
                    self._erase(r, 0, COLUMNS)
            elif mode == 1:
                for r in range(self.row):
                    self._erase(r, 0, COLUMNS)
                self._erase(self.row, 0, self.column + 1)
            else:
                for r in range(ROWS):
                    self._erase(r, 0, COLUMNS)
        elif final == "K":
            mode = number(0, 0)
            if mode == 0:
                self._erase(self.row, self.column, COLUMNS)
            elif mode == 1:
                self._erase(self.row, 0, self.column + 1)
            else:
                self._erase(self.row, 0, COLUMNS)
        elif final == "X":
            self._erase(self.row, self.column, min(COLUMNS, self.column + number(0)))
        elif final == "n" and number(0, 0) == 6:
            self.replies += f"\x1b[{self.row + 1};{self.column + 1}R".encode()


class Expect:
    """Waits until `text` is drawn at (row, column) after the last key sent."""

    def __init__(self, row, column, text, name=None):
        self.row, self.column, self.text = row, column, text
        self.name = name or text.strip()

    def holds(self, caller):
        return caller.screen.drawn_since(self.row, self.column, self.text, caller.since)

    def __repr__(self):
        return f"{self.text!r} at ({self.row}, {self.column})"


class PageTurn(Expect):
    """Waits until a newsletter page shows after the last key sent: its prompt
    drawn anew (the first page), or, since a page turn sends only what differs
    from the page before and the prompt stays, its lines drawn anew. The screen
    must have been quiet a moment, so that half a paint (of the menu, say) that
    has drawn rows but not yet the prompt's row is not taken for a page."""

    QUIET = 0.1

    def holds(self, caller):
        screen = caller.screen
        if time.monotonic() - screen.fed_at < self.QUIET:
            return False
        if screen.text(self.row, self.column, len(self.text)) != self.text:
            return False
        if super().holds(caller):
            return True
        return any(stamp >= caller.since for row in range(4, 19) for stamp in screen.stamps[row])


class AnyOf:
    """Waits for the first of several Expects; the script is given it back."""

    def __init__(self, *expects):
        self.expects = expects

    def holds(self, caller):
        for expect in self.expects:
            if expect.holds(caller):
                return expect
        return None

    def __repr__(self):
        return " or ".join(map(repr, self.expects))


class Barrier:
    """Waits until every caller still running has reached a barrier of this
    name; `on_open` of the first to arrive is called once, just before all go on."""

    def __init__(self, name, on_open=None):
        self.name = name
        self.on_open = on_open

    def __repr__(self):
        return f"barrier {self.name}"


class Exit:
    """Waits for the program's end; the script is given its exit code."""

    def __repr__(self):
        return "the program's end"


class HangUp:
    """Closes the pseudo-terminal's master side, as sshd does when a caller's
    connection drops; the script goes on at once (usually to an Exit)."""

    def __repr__(self):
        return "the hang-up"


class Caller:
    """One program in a pseudo-terminal, driven by `script(caller)`."""

    def __init__(self, name, argv, env, script, encoding="utf-8"):
        self.name, self.argv, self.env = name, argv, env
        self.script_factory = script
        self.screen = Screen(encoding)
        self.since = 0
        self.pid = None
        self.fd = None
        self.output = b""
        self.pending = b""
        self.exit_code = None
        self.eof = False
        self.waiting = None
        self.script = None
        self.done = False
        self.failure = None
        self.marks = {}
        self.result = None
        self.hanging_up = False
        # The pseudo-terminal's rows: a caller may have a smaller window.
        self.rows = ROWS

    def start(self):
        self.marks["start"] = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", self.rows, COLUMNS, 0, 0))
                os.execve(self.argv[0], self.argv, self.env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        os.set_blocking(fd, False)
        self.script = self.script_factory(self)
        self._advance(None)

    def mark(self, name):
        self.marks[name] = time.monotonic()

    def send(self, keys):
        """Types `keys`; later waits look only at what is drawn from now on."""
        self.screen.epoch += 1
        self.since = self.screen.epoch
        self.pending += keys.encode("utf-8") if isinstance(keys, str) else keys
        self._flush()

    def fail(self, message):
        if not self.failure:
            self.failure = message
        self.done = True
        self.script = None
        self.waiting = None

    def kill(self, sig=signal.SIGKILL):
        if self.pid and self.exit_code is None:
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass

    def _flush(self):
        while self.pending and not self.eof:
            try:
                n = os.write(self.fd, self.pending)
            except BlockingIOError:
                return
            except OSError:
                self.eof = True
                return
            self.pending = self.pending[n:]

    def read(self):
        """Takes in what the program wrote; False once its side is closed."""
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            except OSError:
                data = b""
            if not data:
                self.eof = True
                break
            self.output += data
            self.screen.feed(data)
        if self.screen.replies:
            self.pending += self.screen.replies
            self.screen.replies = b""
        self._flush()
        self.check()
        return not self.eof

    def reap(self, block=False):
        if self.pid is None or self.exit_code is not None:
            return
        done, status = os.waitpid(self.pid, 0 if block else os.WNOHANG)
        if done == self.pid:
            self.exit_code = os.waitstatus_to_exitcode(status)
            self.marks["end"] = time.monotonic()
            if self.fd is not None and self.eof and not self.hanging_up:
                os.close(self.fd)
                self.fd = None

    def check(self):
        """Resumes the script while what it waits for holds."""
        while self.script and self.waiting is not None and not isinstance(self.waiting, Barrier):
            if isinstance(self.waiting, HangUp):
                self.hanging_up = True
                self.eof = True
                self._advance(None)
                continue
            if isinstance(self.waiting, Exit):
                if self.exit_code is None:
                    return
                self._advance(self.exit_code)
                continue
            got = self.waiting.holds(self)
            if not got:
                if self.eof and self.exit_code is not None:
                    self.fail(f"ended ({self.exit_code}) while waiting for {self.waiting!r}")
                return
            self._advance(got)

    def release(self):
        """Lets a caller waiting at a barrier go on."""
        self._advance(None)
        self.check()

    def _advance(self, value):
        try:
            self.waiting = self.script.send(value)
        except StopIteration as stop:
            self.result = stop.value
            self.script = None
            self.waiting = None
            self.done = True
        except AssertionError as error:
            self.fail(str(error) or "assertion failed")


def run_callers(callers, deadline, on_tick=None, tick=0.25, start_gap=0.0):
    """Starts every caller (`start_gap` seconds apart) and runs them all until
    each has finished its script and ended, or `deadline` seconds have passed;
    callers still running then are killed and marked failed. `on_tick` is
    called every `tick` seconds (the benchmark samples memory there)."""
    selector = selectors.DefaultSelector()
    begun = time.monotonic()
    until = begun + deadline
    for caller in callers:
        caller.start()
        selector.register(caller.fd, selectors.EVENT_READ, caller)
        if start_gap:
            time.sleep(start_gap)
    next_tick = time.monotonic()

    def hang_up_those_asked():
        for caller in callers:
            if caller.hanging_up and caller.fd is not None:
                try:
                    selector.unregister(caller.fd)
                except KeyError:  # unregistered already as its end of input
                    pass
                os.close(caller.fd)
                caller.fd = None

    while True:
        hang_up_those_asked()
        now = time.monotonic()
        if on_tick and now >= next_tick:
            on_tick()
            next_tick = now + tick
        for caller in callers:
            caller.reap()
            caller.check()
        # A barrier opens when no caller that is still going is short of it.
        waiting = [c for c in callers if isinstance(c.waiting, Barrier)]
        if waiting:
            going = [c for c in callers if not c.done]
            if all(isinstance(c.waiting, Barrier) and c.waiting.name == waiting[0].waiting.name for c in going):
                if waiting[0].waiting.on_open:
                    waiting[0].waiting.on_open()
                for caller in waiting:
                    caller.release()
        if all(c.done and c.exit_code is not None for c in callers):
            break
        if now >= until:
            for caller in callers:
                if not caller.done:
                    caller.fail(f"deadline passed while waiting for {caller.waiting!r}")
                caller.kill()
            for caller in callers:
                caller.reap(block=True)
            break
        # A caller whose script has failed is not waited for.
        for caller in callers:
            if caller.failure and caller.exit_code is None:
                caller.kill()
        timeout = max(0.0, min(0.1, until - now, next_tick - now if on_tick else 0.1))
        for key, _ in selector.select(timeout):
            caller = key.data
            if caller.fd is None or caller.hanging_up:
                continue
            if not caller.read():
                selector.unregister(caller.fd)
    for caller in callers:
        if caller.fd is not None:
            try:
                selector.unregister(caller.fd)
            except (KeyError, ValueError):
                pass
            os.close(caller.fd)
            caller.fd = None
    selector.close()


# --- The program's screens and the scripts that walk them.

MENU = Expect(10, 52, "Your Choice [", "the menu")
PAGE = PageTurn(23, 10, "Press [ENTER] When Ready", "a newsletter page")
CREDIT = "VoRQ Application Forms (C) 1991 by the VoRQ Council"


class Application:
    """The answers one caller types into the form, and the file they make."""

    def __init__(self, number):
        self.handle = f"Caller{number:04d}"
        self.name = f"Member Number {number}"
        self.phone = f"555-{number:04d}"
        self.age = f"{18 + number % 70:02d}"
        self.references = (f"Ref A{number}", f"Ref B{number}", f"Ref C{number}")
        # Hacker, Phreaker, Pirate, Anarchist are kept; the last four are not.
        self.kept_keys = "YnNy" if number % 2 else "NyYn"
        self.other_keys = "YNYN"

    def file_bytes(self):
        lines = [self.handle, self.name, self.phone, self.age, *self.references, *self.kept_keys, "", CREDIT]
        return "".join(line + "\r\n" for line in lines).encode("cp437")


QUESTIONS = [
    Expect(12, 2, "Are you a Hacker? [Y/N] "),
    Expect(14, 2, "Are you a Phreaker? [Y/N] "),
    Expect(16, 2, "Are you a Pirate? [Y/N] "),
    Expect(18, 2, "Are you an Anarchist? [Y/N] "),
    Expect(20, 2, "Are you a happy? [Y/N] "),
    Expect(22, 2, "Are you related to Ilsa? [Y/N] "),
    Expect(12, 40, "Are you in the Navy? [Y/N] "),
    Expect(14, 40, "Do you know Marit Lascomb? [Y/N] "),
]


def fill_in(caller, application, barrier=None):
    """From the menu: key 4, every answer, back at the menu. With `barrier`,
    waits there once the form is open, so that callers fill it in together."""
    caller.send("4")
    yield Expect(2, 1, " Handle [\u00bf? ")
    if barrier:
        yield Barrier(barrier)
    caller.send(application.handle + "\r")
    yield Expect(3, 1, " Name   [\u00bf? ")
    caller.send(application.name + "\r")
    yield Expect(5, 1, " Phone [\u00bf? ")
    caller.send(application.phone + "\r")
    yield Expect(5, 40, "Age [")
    caller.send(application.age)
    for row, reference in zip((8, 9, 10), application.references):
        yield Expect(row, 4, f"{row - 7} [\u00bf? ")
        caller.send(reference + "\r")
    for question, key in zip(QUESTIONS, application.kept_keys + application.other_keys):
        yield question
        caller.send(key)
    yield MENU


def read_newsletter(caller, key):
    """From the menu: a newsletter key, Enter at every page, back at the menu.
    Returns the number of pages shown."""
    caller.send(key)
    pages = 0
    while True:
        seen = yield AnyOf(PAGE, MENU)
        if seen is MENU:
            return pages
        pages += 1
        caller.send("\r")
