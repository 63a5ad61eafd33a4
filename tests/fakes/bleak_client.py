"""An independent BlueZ client talks to the BlueZ-shaped monitor: bleak finds it, connects,
subscribes to the four RX characteristics, unlocks it with its key, starts a transmission
and reads the settings block, whose answer frame must carry a valid checksum.

Usage: bleak_client.py ADDRESS KEY_HEX   (on the bus named by DBUS_SYSTEM_BUS_ADDRESS)
"""

import asyncio
import functools
import sys

from bleak import BleakClient, BleakScanner

RX = [
    "49123040-aee8-11e1-a74d-0002a5d5c51b",
    "4d0bf320-aee8-11e1-a0d9-0002a5d5c51b",
    "5128ce60-aee8-11e1-b84b-0002a5d5c51b",
    "560f1420-aee8-11e1-8184-0002a5d5c51b",
]
TX = "db5b55e0-aee7-11e1-965e-0002a5d5c51b"
UNLOCK = "b305b680-aee7-11e1-a730-0002a5d5c51b"
START_TRANSMISSION = bytes.fromhex("0800000000100018")
READ_SETTINGS = bytes.fromhex("0801000260380053")
WAIT = 10


class CheckFailed(Exception):
    pass


class Frames:
    """Reassembles answer frames from 16-byte packets, packet i on RX channel i."""

    def __init__(self):
        self.packets = {}
        self.done = asyncio.Event()

    def on_packet(self, channel, _characteristic, data):
        self.packets[channel] = bytes(data)
        length = self.packets.get(0, b"\0")[0]
        if length and all(i in self.packets for i in range((length + 15) // 16)):
            self.done.set()

    async def exchange(self, client, command):
        self.packets.clear()
        self.done.clear()
        await client.write_gatt_char(TX, command, response=True)
        await asyncio.wait_for(self.done.wait(), WAIT)
        length = self.packets[0][0]
        frame = b"".join(self.packets[i] for i in range((length + 15) // 16))[:length]
        checksum = functools.reduce(lambda a, b: a ^ b, frame, 0)
        if checksum != 0:
            raise CheckFailed(f"bad checksum {checksum:02x} in {frame.hex(' ')}")
        return frame


async def main(address, key_hex):
    # The monitor sits on hci0; on its own bleak takes whichever powered adapter it lists first.
    device = await BleakScanner.find_device_by_address(address, timeout=WAIT, adapter="hci0")
    if device is None:
        raise CheckFailed(f"{address} not found")
    async with BleakClient(device, timeout=WAIT) as client:
        frames = Frames()
        for channel, uuid in enumerate(RX):
            await client.start_notify(uuid, functools.partial(frames.on_packet, channel))
        unlock_answers = asyncio.Queue()
        await client.start_notify(UNLOCK, lambda _c, data: unlock_answers.put_nowait(bytes(data)))

        await client.write_gatt_char(UNLOCK, b"\x01" + bytes.fromhex(key_hex), response=True)
        unlocked = await asyncio.wait_for(unlock_answers.get(), WAIT)
        if unlocked[:2] != b"\x81\x00":
            raise CheckFailed(f"unlock refused: {unlocked.hex(' ')}")
        started = await frames.exchange(client, START_TRANSMISSION)
        if started[1:3] != b"\x80\x00":
            raise CheckFailed(f"start refused: {started.hex(' ')}")
        settings = await frames.exchange(client, READ_SETTINGS)
        print("settings", settings.hex(" "))


if __name__ == "__main__":
    try:
        # A client that waits forever would hang the test that runs it.
        asyncio.run(asyncio.wait_for(main(sys.argv[1], sys.argv[2]), 60))
    except (CheckFailed, asyncio.TimeoutError) as failure:
        sys.exit(f"bleak check failed: {failure!r}")
