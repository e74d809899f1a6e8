#pragma once

namespace quillo {

class BackupViewModel;
class FirmwareViewModel;
class M8RemoteViewModel;

// The firmware model hears every identity the remote model reports and every change of its
// mounted card; the backup model asks it whether to keep a card mounted after its backup (no,
// once the firmware model is gone).
void wireFirmware(FirmwareViewModel &firmware, M8RemoteViewModel &remote, BackupViewModel &backup);

} // namespace quillo
