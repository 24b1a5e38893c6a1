"""The exceptions of epaper: one class for each kind of libepaper's errors."""


class Error(Exception):
    """Every failure of libepaper; the message is libepaper's."""

    kind = "error"


class LinkSetupError(Error):
    """The GPIO chip, a line or the SPI device could not be opened, or a transfer failed."""

    kind = "link set-up"


class BusyTimeoutError(Error):
    """The panel held its busy line high for longer than the busy limit."""

    kind = "busy timeout"


class BadPictureError(Error):
    """A picture that is missing, unreadable, not a picture or too large."""

    kind = "bad picture"


class BadArgumentError(Error, ValueError):
    """A value out of range: an option, a window off the picture, red in a partial refresh."""

    kind = "bad argument"


class PanelClosedError(Error):
    """A call on a panel that was closed."""

    kind = "panel closed"


class StoppedError(Error):
    """The call was asked to stop and sent nothing more."""

    kind = "stopped"
