"""An independent BlueZ client reads a standard monitor served by the BlueZ-shaped fake: bleak finds
it, reads its model number and Blood Pressure Feature, subscribes to the Blood Pressure
Measurement and prints every value indicated until the monitor has been quiet for a second.

Usage: bleak_measurements.py ADDRESS   (on the bus named by DBUS_SYSTEM_BUS_ADDRESS)
"""

import asyncio
import sys

from bleak import BleakClient, BleakScanner

MEASUREMENT = "00002a35-0000-1000-8000-00805f9b34fb"
FEATURE = "00002a49-0000-1000-8000-00805f9b34fb"
MODEL_NUMBER = "00002a24-0000-1000-8000-00805f9b34fb"
WAIT = 10
QUIET = 1.0


class CheckFailed(Exception):
    pass


async def main(address):
    # The monitor sits on hci0; on its own bleak takes whichever powered adapter it lists first.
    device = await BleakScanner.find_device_by_address(address, timeout=WAIT, adapter="hci0")
    if device is None:
        raise CheckFailed(f"{address} not found")
    async with BleakClient(device, timeout=WAIT) as client:
        print("model", (await client.read_gatt_char(MODEL_NUMBER)).decode())
        print("features", (await client.read_gatt_char(FEATURE)).hex(" "))
        values = asyncio.Queue()
        await client.start_notify(MEASUREMENT, lambda _c, data: values.put_nowait(bytes(data)))
        while True:
            try:
                value = await asyncio.wait_for(values.get(), QUIET)
            except asyncio.TimeoutError:
                break
            print("measurement", value.hex(" "))


if __name__ == "__main__":
    try:
        # A client that waits forever would hang the test that runs it.
        asyncio.run(asyncio.wait_for(main(sys.argv[1]), 60))
    except (CheckFailed, asyncio.TimeoutError) as failure:
        sys.exit(f"bleak check failed: {failure!r}")
