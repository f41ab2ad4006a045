<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hr_HR" sourcelanguage="en">
<context>
    <name>Kivora</name>
    <message>
        <source>Error</source>
        <translation>Greška</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Nepoznato</translation>
    </message>
    <message>
        <source>Invalid format</source>
        <translation>Neispravan format</translation>
    </message>
    <message>
        <source>Invalid Date</source>
        <translation>Neispravan datum</translation>
    </message>
    <message>
        <source>Not set</source>
        <translation>Nije postavljeno</translation>
    </message>
    <message>
        <source>Unnamed Field</source>
        <translation>Neimenovano polje</translation>
    </message>
    <message>
        <source> is required</source>
        <translation> je obavezno</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Prikaži</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Izađi</translation>
    </message>
    <message>
        <source>Kivora is still running</source>
        <translation>Kivora još uvijek radi</translation>
    </message>
    <message>
        <source>The app is minimized to system tray. Click the icon to restore.</source>
        <translation>Aplikacija je minimizirana u sistemsku traku. Kliknite ikonu za vraćanje.</translation>
    </message>
    <message>
        <source>No system tray is available, so the app was minimized. Restore it from the taskbar or with Alt+Tab.</source>
        <translation>Sistemska traka nije dostupna pa je aplikacija minimizirana. Vratite je s programske trake ili tipkama Alt+Tab.</translation>
    </message>
    <message>
        <source>Kivora could not start</source>
        <translation>Kivora se nije mogla pokrenuti</translation>
    </message>
    <message>
        <source>Members</source>
        <translation>Članovi</translation>
    </message>
    <message>
        <source>Campaigns</source>
        <translation>Kampanje</translation>
    </message>
    <message>
        <source>Employees</source>
        <translation>Zaposlenici</translation>
    </message>
    <message>
        <source>Entry Logs</source>
        <translation>Zapis ulazaka</translation>
    </message>
    <message>
        <source>Locations</source>
        <translation>Lokacije</translation>
    </message>
    <message>
        <source>Membership Plans</source>
        <translation>Članarine</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Predlošci</translation>
    </message>
    <message>
        <source>Billing &amp; Usage</source>
        <translation>Naplata i korištenje</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Postavke</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Odjava</translation>
    </message>
    <message>
        <source>Hide menu</source>
        <translation>Sakrij meni</translation>
    </message>
    <message>
        <source>Show menu</source>
        <translation>Prikaži meni</translation>
    </message>
    <message>
        <source>User Profile</source>
        <translation>Korisnički profil</translation>
    </message>
    <message>
        <source>Logging out...</source>
        <translation>Odjavljujem...</translation>
    </message>
    <message>
        <source>Failed to log out: </source>
        <translation>Neuspjela odjava: </translation>
    </message>
    <message>
        <source>Don&apos;t have an account?</source>
        <translation>Nemate račun?</translation>
    </message>
    <message>
        <source>Create Account</source>
        <translation>Stvori račun</translation>
    </message>
    <message>
        <source>Registration will open in your browser</source>
        <translation>Registracija će se otvoriti u vašem pregledniku</translation>
    </message>
    <message>
        <source> in </source>
        <translation> u </translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Uspjeh</translation>
    </message>
    <message>
        <source>Pass renewed successfully</source>
        <translation>Propusnica je uspješno obnovljena</translation>
    </message>
    <message>
        <source>Failed to renew pass: </source>
        <translation>Neuspjelo obnavljanje propusnice: </translation>
    </message>
    <message>
        <source>This field is required</source>
        <translation>Ovo polje je obavezno</translation>
    </message>
    <message>
        <source>Select Membership Plan</source>
        <translation>Odaberite Članarinu</translation>
    </message>
    <message>
        <source>No membership plans available</source>
        <translation>Nema dostupnih planova članstva</translation>
    </message>
    <message>
        <source>Employee plans have indefinite validity and don&apos;t expire</source>
        <translation>Planovi za zaposlenike imaju neograničenu valjanost i ne istječu</translation>
    </message>
    <message>
        <source>Start Date</source>
        <translation>Početni datum</translation>
    </message>
    <message>
        <source>Select start date</source>
        <translation>Odaberite datum početka</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Danas</translation>
    </message>
    <message>
        <source>After Current Expiry</source>
        <translation>Nakon trenutnog isteka</translation>
    </message>
    <message>
        <source>Custom date</source>
        <translation>Prilagođeni datum</translation>
    </message>
    <message>
        <source>Starts on</source>
        <translation>Počinje</translation>
    </message>
    <message>
        <source>Membership End Date</source>
        <translation>Datum isteka članarine</translation>
    </message>
    <message>
        <source>Renew Pass</source>
        <translation>Obnovi propusnicu</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Odustani</translation>
    </message>
    <message>
        <source>Renewing</source>
        <translation>Obnavljam</translation>
    </message>
    <message>
        <source>Enter phone number</source>
        <translation>Unesite broj telefona</translation>
    </message>
    <message>
        <source>Reader Disconnected</source>
        <translation>Čitač odspojen</translation>
    </message>
    <message>
        <source>Please check your card reader connection</source>
        <translation>Molimo provjerite vezu čitača kartica</translation>
    </message>
    <message>
        <source>Reader Connected</source>
        <translation>Čitač spojen</translation>
    </message>
    <message>
        <source>NFC Tag UID</source>
        <translation>UID NFC taga</translation>
    </message>
    <message>
        <source>Scan NFC Tag</source>
        <translation>Skeniraj NFC tag</translation>
    </message>
    <message>
        <source>Scanning...</source>
        <translation>Skeniram...</translation>
    </message>
    <message>
        <source>Tap an NFC card/tag on the reader to get its UID</source>
        <translation>Dodirnite NFC karticu/tag na čitač da biste dobili njen UID</translation>
    </message>
    <message>
        <source>Scanned Tag UID:</source>
        <translation>UID skeniranog taga:</translation>
    </message>
    <message>
        <source>Reader Not Connected</source>
        <translation>Čitač nije spojen</translation>
    </message>
    <message>
        <source>No NFC reader connected. Please connect a reader first.</source>
        <translation>Nema spojenog NFC čitača. Molimo prvo spojite čitač.</translation>
    </message>
    <message>
        <source>Scanning NFC Tag</source>
        <translation>Skeniranje NFC taga</translation>
    </message>
    <message>
        <source>Please tap the physical NFC card/tag on the reader...</source>
        <translation>Molimo dodirnite fizičku NFC karticu/tag na čitač...</translation>
    </message>
    <message>
        <source>Scanning cancelled</source>
        <translation>Skeniranje otkazano</translation>
    </message>
    <message>
        <source>Scanning timed out. Please try again.</source>
        <translation>Skeniranje je isteklo. Molimo pokušajte ponovno.</translation>
    </message>
    <message>
        <source>NFC tag scanned successfully: </source>
        <translation>NFC tag je uspješno skeniran: </translation>
    </message>
    <message>
        <source>Failed to scan NFC tag: </source>
        <translation>Neuspjelo skeniranje NFC taga: </translation>
    </message>
    <message>
        <source>Pass Valid</source>
        <translation>Propusnica važeća</translation>
    </message>
    <message>
        <source>Invalid Pass</source>
        <translation>Nevažeća propusnica</translation>
    </message>
    <message>
        <source>No additional details</source>
        <translation>Nema dodatnih detalja</translation>
    </message>
    <message>
        <source>Near arrival limit</source>
        <translation>Blizu limita dolazaka</translation>
    </message>
    <message>
        <source>Arrival limit reached</source>
        <translation>Limit dolazaka ostvaren</translation>
    </message>
    <message>
        <source>Member</source>
        <translation>Član</translation>
    </message>
    <message>
        <source>Check Out</source>
        <translation>Odjava</translation>
    </message>
    <message>
        <source>Check In</source>
        <translation>Prijava</translation>
    </message>
    <message>
        <source>Processing...</source>
        <translation>Obrađujem...</translation>
    </message>
    <message>
        <source>Unfreeze</source>
        <translation>Odmrzni</translation>
    </message>
    <message>
        <source>Renew</source>
        <translation>Obnovi</translation>
    </message>
    <message>
        <source>Member Error</source>
        <translation>Greška člana</translation>
    </message>
    <message>
        <source>Cannot view member details: Member ID is missing.</source>
        <translation>Ne mogu prikazati detalje člana: ID člana nedostaje.</translation>
    </message>
    <message>
        <source>Pass ID is missing. Cannot renew this pass.</source>
        <translation>ID propusnice nedostaje. Ne mogu obnoviti ovu propusnicu.</translation>
    </message>
    <message>
        <source>Unfreeze Pass</source>
        <translation>Odmrzni propusnicu</translation>
    </message>
    <message>
        <source>Are you sure you want to unfreeze this pass? The remaining freeze time will be deducted from the expiration date.</source>
        <translation>Jeste li sigurni da želite odmrznuti ovu propusnicu? Preostalo vrijeme zamrzavanja bit će oduzeto od datuma isteka.</translation>
    </message>
    <message>
        <source>Pass unfrozen successfully</source>
        <translation>Propusnica je uspješno odmrznuta</translation>
    </message>
    <message>
        <source>Failed to unfreeze pass</source>
        <translation>Neuspješno odmrzavanje propusnice</translation>
    </message>
    <message>
        <source>Employee Check-in</source>
        <translation>Prijava zaposlenika</translation>
    </message>
    <message>
        <source>Successfully checked in as employee</source>
        <translation>Uspješno prijavljen kao zaposlenik</translation>
    </message>
    <message>
        <source>Failed to check in</source>
        <translation>Neuspješna prijava</translation>
    </message>
    <message>
        <source>Employee</source>
        <translation>Zaposlenik</translation>
    </message>
    <message>
        <source>Employee Check-out</source>
        <translation>Odjava zaposlenika</translation>
    </message>
    <message>
        <source>Successfully checked out with all tasks completed</source>
        <translation>Uspješno odjavljen sa svim završenim zadacima</translation>
    </message>
    <message>
        <source>Successfully checked out as employee</source>
        <translation>Uspješno odjavljen kao zaposlenik</translation>
    </message>
    <message>
        <source>Failed to check out</source>
        <translation>Neuspješna odjava</translation>
    </message>
    <message>
        <source>Confirm Check-Out</source>
        <translation>Potvrdi odjavu</translation>
    </message>
    <message>
        <source>Are you sure you want to check out?</source>
        <translation>Jeste li sigurni da se želite odjaviti?</translation>
    </message>
    <message>
        <source>All shift tasks completed</source>
        <translation>Svi zadaci smjene završeni</translation>
    </message>
    <message>
        <source>Check this box if you have completed all required tasks for your shift</source>
        <translation>Označite ovaj okvir ako ste završili sve potrebne zadatke za svoju smjenu</translation>
    </message>
    <message>
        <source>This checkbox is optional. You can check out without completing tasks.</source>
        <translation>Ovaj okvir je opcionalan. Možete se odjaviti bez završavanja zadataka.</translation>
    </message>
    <message>
        <source>Add Member</source>
        <translation>Dodaj člana</translation>
    </message>
    <message>
        <source>Loading templates...</source>
        <translation>Učitavanje predložaka...</translation>
    </message>
    <message>
        <source>Loading more members...</source>
        <translation>Učitavam više članova...</translation>
    </message>
    <message>
        <source>No members found</source>
        <translation>Nema pronađenih članova</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Ime</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>Created</source>
        <translation>Kreirano</translation>
    </message>
    <message>
        <source>Search members...</source>
        <translation>Pretraži članove...</translation>
    </message>
    <message>
        <source>Error: Member ID is missing</source>
        <translation>Greška: Member ID nedostaje</translation>
    </message>
    <message>
        <source>Please enter a valid email address</source>
        <translation>Molimo unesite valjanu e-adresu</translation>
    </message>
    <message>
        <source>Member added successfully</source>
        <translation>Član je uspješno dodan</translation>
    </message>
    <message>
        <source>Member added and pass created successfully!</source>
        <translation>Član je uspješno dodan i propusnica je stvorena!</translation>
    </message>
    <message>
        <source>Failed to add member</source>
        <translation>Neuspjelo dodavanje člana</translation>
    </message>
    <message>
        <source>Unnamed Template</source>
        <translation>Neimenovani Template</translation>
    </message>
    <message>
        <source>Please select a template to continue</source>
        <translation>Molimo odaberite predložak za nastavak</translation>
    </message>
    <message>
        <source>Full Name</source>
        <translation>Puno ime</translation>
    </message>
    <message>
        <source>Enter full name</source>
        <translation>Unesite puno ime</translation>
    </message>
    <message>
        <source>Phone Number</source>
        <translation>Broj telefona</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-pošta</translation>
    </message>
    <message>
        <source>Enter email address</source>
        <translation>Unesite e-adresu</translation>
    </message>
    <message>
        <source>Additional Information</source>
        <translation>Dodatne informacije</translation>
    </message>
    <message>
        <source>Pass</source>
        <translation>Propusnica</translation>
    </message>
    <message>
        <source>Digital</source>
        <translation>Digitalna</translation>
    </message>
    <message>
        <source>Physical</source>
        <translation>Fizička</translation>
    </message>
    <message>
        <source>No Pass</source>
        <translation>Bez</translation>
    </message>
    <message>
        <source>Message Language</source>
        <translation>Jezik poruke</translation>
    </message>
    <message>
        <source>Select language</source>
        <translation>Odaberite jezik</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Spremam...</translation>
    </message>
    <message>
        <source>Loading Member Details...</source>
        <translation>Učitavanje detalja člana</translation>
    </message>
    <message>
        <source>Unnamed Member</source>
        <translation>Neimenovani Member</translation>
    </message>
    <message>
        <source>Edit Member</source>
        <translation>Uredi člana</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Obriši</translation>
    </message>
    <message>
        <source>Member Information</source>
        <translation>Informacije o članu</translation>
    </message>
    <message>
        <source>Member Passes</source>
        <translation>Propusnice člana</translation>
    </message>
    <message>
        <source>Create Pass</source>
        <translation>Stvori propusnicu</translation>
    </message>
    <message>
        <source>No passes yet</source>
        <translation>Još nema propusnica</translation>
    </message>
    <message>
        <source>Pass Type</source>
        <translation>Tip propusnice</translation>
    </message>
    <message>
        <source>Template</source>
        <translation>Predložak</translation>
    </message>
    <message>
        <source>Membership Plan</source>
        <translation>Članarina</translation>
    </message>
    <message>
        <source>Expiration</source>
        <translation>Istek</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Radnje</translation>
    </message>
    <message>
        <source>Invalid</source>
        <translation>Nevažeća</translation>
    </message>
    <message>
        <source>Valid</source>
        <translation>Važeća</translation>
    </message>
    <message>
        <source>Frozen</source>
        <translation>Zamrznuto</translation>
    </message>
    <message>
        <source>Expired</source>
        <translation>Istekao</translation>
    </message>
    <message>
        <source>Invalidate Pass</source>
        <translation>Poništi propusnicu</translation>
    </message>
    <message>
        <source>Are you sure you want to invalidate this pass? It will no longer be accepted.</source>
        <translation>Jeste li sigurni da želite poništiti ovu propusnicu? Više neće biti prihvaćena.</translation>
    </message>
    <message>
        <source>Invalidate</source>
        <translation>Poništi</translation>
    </message>
    <message>
        <source>Activate Pass</source>
        <translation>Aktiviraj propusnicu</translation>
    </message>
    <message>
        <source>Are you sure you want to activate this pass?</source>
        <translation>Jeste li sigurni da želite aktivirati ovu propusnicu?</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Aktiviraj</translation>
    </message>
    <message>
        <source>Pass activated successfully</source>
        <translation>Propusnica je uspješno aktivirana</translation>
    </message>
    <message>
        <source>Pass deactivated successfully</source>
        <translation>Propusnica je uspješno deaktivirana</translation>
    </message>
    <message>
        <source>Pass Frozen</source>
        <translation>Propusnica zamrznuta</translation>
    </message>
    <message>
        <source>Pass is frozen until</source>
        <translation>Propusnica je zamrznuta do</translation>
    </message>
    <message>
        <source>This pass is currently frozen. Unfreeze it to renew.</source>
        <translation>Ova propusnica je trenutno zamrznuta. Otklonite zamrzavanje za obnovu.</translation>
    </message>
    <message>
        <source>Delete Member</source>
        <translation>Obriši člana</translation>
    </message>
    <message>
        <source>Unnamed member</source>
        <translation>Neimenovani member</translation>
    </message>
    <message>
        <source>Member deleted successfully</source>
        <translation>Član je uspješno obrisan</translation>
    </message>
    <message>
        <source>Error loading member data</source>
        <translation>Greška pri učitavanju podataka member</translation>
    </message>
    <message>
        <source>Pass successfully created</source>
        <translation>Propusnica uspješno kreirana</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Jezik</translation>
    </message>
    <message>
        <source>Freeze Pass</source>
        <translation>Zamrzni Propusnicu</translation>
    </message>
    <message>
        <source>Freeze Duration</source>
        <translation>Trajanje Zamrzavanja</translation>
    </message>
    <message>
        <source>days</source>
        <translation>dana</translation>
    </message>
    <message>
        <source>Enter duration in days</source>
        <translation>Unesite trajanje u danima</translation>
    </message>
    <message>
        <source>Freeze Preview</source>
        <translation>Pregled zamrzavanja</translation>
    </message>
    <message>
        <source>Freezing...</source>
        <translation>Zamrzavanje...</translation>
    </message>
    <message>
        <source>Duration cannot exceed 365 days</source>
        <translation>Trajanje ne može biti duže od 365 dana</translation>
    </message>
    <message>
        <source>Please enter a valid number</source>
        <translation>Molimo unesite važeći broj</translation>
    </message>
    <message>
        <source>Freeze Period</source>
        <translation>Period zamrzavanja</translation>
    </message>
    <message>
        <source>Valid From</source>
        <translation>Vrijedi od</translation>
    </message>
    <message>
        <source>New Expiration</source>
        <translation>Novi datum isteka</translation>
    </message>
    <message>
        <source>Pass frozen successfully</source>
        <translation>Propusnica je uspješno zamrznuta</translation>
    </message>
    <message>
        <source>Failed to freeze pass</source>
        <translation>Neuspješno zamrzavanje propusnice</translation>
    </message>
    <message>
        <source>This pass has expired, so a freeze would end before it starts. Renew the pass instead.</source>
        <translation>Ova je propusnica istekla pa bi zamrzavanje završilo prije nego što počne. Umjesto toga obnovite propusnicu.</translation>
    </message>
    <message>
        <source>Failed to update member: </source>
        <translation>Neuspjelo ažuriranje člana: </translation>
    </message>
    <message>
        <source>Save Changes</source>
        <translation>Spremi promjene</translation>
    </message>
    <message>
        <source>Select Custom Date Range</source>
        <translation>Odaberite prilagođeni raspon datuma</translation>
    </message>
    <message>
        <source>Select the start and end dates for your custom range</source>
        <translation>Odaberite početni i završni datum za vaš prilagođeni raspon</translation>
    </message>
    <message>
        <source>End Date</source>
        <translation>Završni datum</translation>
    </message>
    <message>
        <source>Start date must be before end date</source>
        <translation>Početni datum mora biti prije završnog datuma</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Primijeni</translation>
    </message>
    <message>
        <source>Time Period</source>
        <translation>Vremensko razdoblje</translation>
    </message>
    <message>
        <source>Select Period</source>
        <translation>Odaberite razdoblje</translation>
    </message>
    <message>
        <source>Custom Range</source>
        <translation>Prilagođeni raspon</translation>
    </message>
    <message>
        <source>No data available for selected period</source>
        <translation>Nema dostupnih podataka za odabrani period</translation>
    </message>
    <message>
        <source> units</source>
        <translation> jedinica</translation>
    </message>
    <message>
        <source>Manage Billing</source>
        <translation>Upravljaj naplatom</translation>
    </message>
    <message>
        <source>Total balance</source>
        <translation>Ukupni saldo</translation>
    </message>
    <message>
        <source>Free passes remaining</source>
        <translation>Preostalo besplatnih propusnica</translation>
    </message>
    <message>
        <source> per unit</source>
        <translation> po jedinici</translation>
    </message>
    <message>
        <source>Failed to load usage data</source>
        <translation>Neuspjelo učitavanje podataka o korištenju</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Lokacija</translation>
    </message>
    <message>
        <source>All Locations</source>
        <translation>Sve lokacije</translation>
    </message>
    <message>
        <source>No entry logs found</source>
        <translation>Nema pronađenih ulazaka</translation>
    </message>
    <message>
        <source>Scan member passes to see entry logs here</source>
        <translation>Skenirajte propusnice članova da vidite ulaske ovdje</translation>
    </message>
    <message>
        <source>Scan Time</source>
        <translation>Vrijeme skeniranja</translation>
    </message>
    <message>
        <source>Member Name</source>
        <translation>Ime člana</translation>
    </message>
    <message>
        <source>Load More</source>
        <translation>Učitaj više</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Učitavanje...</translation>
    </message>
    <message>
        <source>No employees found</source>
        <translation>Nema pronađenih zaposlenika</translation>
    </message>
    <message>
        <source>Create members with Employee membership plans to see them here.</source>
        <translation>Stvorite članove s planovima članstva za zaposlenike da ih vidite ovdje.</translation>
    </message>
    <message>
        <source>Checked In</source>
        <translation>Prijavljen</translation>
    </message>
    <message>
        <source>Checked Out</source>
        <translation>Odjavljen</translation>
    </message>
    <message>
        <source>Unknown Employee</source>
        <translation>Nepoznat zaposlenik</translation>
    </message>
    <message>
        <source>Total Duration</source>
        <translation>Ukupno trajanje</translation>
    </message>
    <message>
        <source>Total Sessions</source>
        <translation>Ukupno smjena</translation>
    </message>
    <message>
        <source>Work Sessions</source>
        <translation>Radne smjene</translation>
    </message>
    <message>
        <source>No work sessions found</source>
        <translation>Nema pronađenih radnih smjena</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Trajanje</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Zadaci</translation>
    </message>
    <message>
        <source>Still Active</source>
        <translation>Još uvijek aktivan</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Završeno</translation>
    </message>
    <message>
        <source>Incomplete</source>
        <translation>Nezavršeno</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Pokušaj Ponovo</translation>
    </message>
    <message>
        <source>No templates found</source>
        <translation>Nema pronađenih predložaka</translation>
    </message>
    <message>
        <source>Create your first template to get started</source>
        <translation>Stvorite svoj prvi predložak da biste počeli</translation>
    </message>
    <message>
        <source>Create Template</source>
        <translation>Stvori predložak</translation>
    </message>
    <message>
        <source>View Template</source>
        <translation>Prikaži predložak</translation>
    </message>
    <message>
        <source>Template creation and editing is available on the web platform. Would you like to open it in your browser?</source>
        <translation>Stvaranje i uređivanje predložaka dostupno je na web platformi. Želite li je otvoriti u vašem pregledniku?</translation>
    </message>
    <message>
        <source>Go to Web Platform</source>
        <translation>Idite na web platformu</translation>
    </message>
    <message>
        <source>Add Membership Plan</source>
        <translation>Dodaj Članarinu</translation>
    </message>
    <message>
        <source>No membership plans found</source>
        <translation>Nema pronađenih planova članstva</translation>
    </message>
    <message>
        <source>Add membership plans to get started</source>
        <translation>Dodajte planove članstva za početak</translation>
    </message>
    <message>
        <source>Employee access with indefinite validity</source>
        <translation>Pristup za zaposlenike s neograničenom valjanošću</translation>
    </message>
    <message>
        <source>Delete Membership Plan</source>
        <translation>Obriši Članarinu</translation>
    </message>
    <message>
        <source>Membership plan deleted successfully</source>
        <translation>Plan članstva je uspješno obrisan</translation>
    </message>
    <message>
        <source>Failed to delete membership plan: </source>
        <translation>Neuspješno brisanje plana članstva: </translation>
    </message>
    <message>
        <source>Edit Membership Plan</source>
        <translation>Uredi Članarinu</translation>
    </message>
    <message>
        <source>Plan Name</source>
        <translation>Naziv Članarine</translation>
    </message>
    <message>
        <source>Enter plan name</source>
        <translation>Unesite naziv članarine</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Opis</translation>
    </message>
    <message>
        <source>Enter description</source>
        <translation>Unesite opis</translation>
    </message>
    <message>
        <source>Plan Type</source>
        <translation>Tip Plana</translation>
    </message>
    <message>
        <source>Number of Arrivals</source>
        <translation>Broj Dolazaka</translation>
    </message>
    <message>
        <source>Enter number of arrivals</source>
        <translation>Unesite broj dolazaka</translation>
    </message>
    <message>
        <source>Create Plan</source>
        <translation>Kreiraj Plan</translation>
    </message>
    <message>
        <source>Update Plan</source>
        <translation>Ažuriraj Plan</translation>
    </message>
    <message>
        <source>Membership plan created successfully</source>
        <translation>Plan članstva je uspješno kreiran</translation>
    </message>
    <message>
        <source>Failed to create membership plan: </source>
        <translation>Neuspješno kreiranje plana članstva: </translation>
    </message>
    <message>
        <source>Membership plan updated successfully</source>
        <translation>Plan članstva je uspješno ažuriran</translation>
    </message>
    <message>
        <source>Failed to update membership plan: </source>
        <translation>Neuspješno ažuriranje plana članstva: </translation>
    </message>
    <message>
        <source>Add Location</source>
        <translation>Dodaj lokaciju</translation>
    </message>
    <message>
        <source>No locations found</source>
        <translation>Nema pronađenih lokacija</translation>
    </message>
    <message>
        <source>Add locations to get started</source>
        <translation>Dodajte lokacije za početak</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Trenutna</translation>
    </message>
    <message>
        <source>Set as current location</source>
        <translation>Postavi kao trenutnu lokaciju</translation>
    </message>
    <message>
        <source>Failed to set current location: </source>
        <translation>Neuspjelo postavljanje trenutne lokacije: </translation>
    </message>
    <message>
        <source>Delete Location</source>
        <translation>Obriši lokaciju</translation>
    </message>
    <message>
        <source>Location deleted successfully</source>
        <translation>Lokacija je uspješno obrisana</translation>
    </message>
    <message>
        <source>Failed to delete location: </source>
        <translation>Neuspjeh brisanja lokacije: </translation>
    </message>
    <message>
        <source>Location added successfully</source>
        <translation>Lokacija je uspješno dodana</translation>
    </message>
    <message>
        <source>Location updated successfully</source>
        <translation>Lokacija je uspješno ažurirana</translation>
    </message>
    <message>
        <source>Edit Location</source>
        <translation>Uredi lokaciju</translation>
    </message>
    <message>
        <source>Location Name</source>
        <translation>Naziv lokacije</translation>
    </message>
    <message>
        <source>Enter location name</source>
        <translation>Unesite naziv lokacije</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresa</translation>
    </message>
    <message>
        <source>Enter address (optional)</source>
        <translation>Unesite adresu (opcionalno)</translation>
    </message>
    <message>
        <source>Update Location</source>
        <translation>Ažuriraj lokaciju</translation>
    </message>
    <message>
        <source>Failed to add location: </source>
        <translation>Neuspjelo dodavanje lokacije: </translation>
    </message>
    <message>
        <source>Failed to update location: </source>
        <translation>Neuspjeh ažuriranja lokacije: </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Zatvori</translation>
    </message>
    <message>
        <source>Card Reader</source>
        <translation>Čitač kartica</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Spojen</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Odspojen</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>Naziv uređaja</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protokol</translation>
    </message>
    <message>
        <source>Connection Type</source>
        <translation>Tip konekcije</translation>
    </message>
    <message>
        <source>Firmware Version</source>
        <translation>Verzija firmware-a</translation>
    </message>
    <message>
        <source>Device Selection</source>
        <translation>Odabir uređaja</translation>
    </message>
    <message>
        <source>Auto detect VTAP devices (recommended)</source>
        <translation>Automatska detekcija VTAP uređaja (preporučeno)</translation>
    </message>
    <message>
        <source>Scan for Devices</source>
        <translation>Skeniraj uređaje</translation>
    </message>
    <message>
        <source>Beep for invalid passes</source>
        <translation>Zvučni signal za neispravne kartice</translation>
    </message>
    <message>
        <source>Refresh Connection</source>
        <translation>Osvježi konekciju</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Obavijesti</translation>
    </message>
    <message>
        <source>Show system notification after scan</source>
        <translation>Prikaži sistemsku obavijest nakon skeniranja</translation>
    </message>
    <message>
        <source>Bring window to front when pass is scanned</source>
        <translation>Dovedi prozor u prvi plan kada se skenira propusnica</translation>
    </message>
    <message>
        <source>Valid pass notification sound</source>
        <translation>Zvuk obavijesti za važeći propusnica</translation>
    </message>
    <message>
        <source>Invalid pass notification sound</source>
        <translation>Zvuk obavijesti za nevažeću propusnicu</translation>
    </message>
    <message>
        <source>Message Preferences</source>
        <translation>Postavke poruka</translation>
    </message>
    <message>
        <source>Configure the order and availability of messaging channels for sending passes.</source>
        <translation>Konfigurirajte redoslijed i dostupnost kanala za slanje poruka za slanje propusnica.</translation>
    </message>
    <message>
        <source>Power Management</source>
        <translation>Upravljanje napajanjem</translation>
    </message>
    <message>
        <source>Prevent system sleep</source>
        <translation>Spriječi spavanje sistema</translation>
    </message>
    <message>
        <source>Keeps the computer awake while the application is running. This ensures the NFC reader remains active for extended periods.</source>
        <translation>Drži računalo budno dok aplikacija radi. Ovo osigurava da NFC čitač ostane aktivan tijekom duljeg perioda.</translation>
    </message>
    <message>
        <source>Prevent USB devices from sleeping</source>
        <translation>Spriječi spavanje USB uređaja</translation>
    </message>
    <message>
        <source>Prevents Windows from putting USB devices (including the NFC reader) into a low-power state when idle.</source>
        <translation>Sprječava Windows da stavi USB uređaje (uključujući NFC čitač) u stanje niske potrošnje kada su neaktivni.</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Tema</translation>
    </message>
    <message>
        <source>System Default</source>
        <translation>Sistemska zadana</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Svijetla</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Tamna</translation>
    </message>
    <message>
        <source>Device Preference Saved</source>
        <translation>Preferencija uređaja spremljena</translation>
    </message>
    <message>
        <source>Using automatic device detection</source>
        <translation>Koristi automatsku detekciju uređaja</translation>
    </message>
    <message>
        <source>Preferred device set: </source>
        <translation>Postavljen preferirani uređaj: </translation>
    </message>
    <message>
        <source>Create a New Campaign</source>
        <translation>Stvorite novu kampanju</translation>
    </message>
    <message>
        <source>Select Template</source>
        <translation>Odaberi predložak</translation>
    </message>
    <message>
        <source>Select a template</source>
        <translation>Odaberite predložak</translation>
    </message>
    <message>
        <source>Notification Title</source>
        <translation>Naslov obavijesti</translation>
    </message>
    <message>
        <source>Enter a title for your notification</source>
        <translation>Unesite naslov vaše obavijesti</translation>
    </message>
    <message>
        <source>Please enter a notification title</source>
        <translation>Molimo unesite naslov obavijesti</translation>
    </message>
    <message>
        <source>Notification Content</source>
        <translation>Sadržaj obavijesti</translation>
    </message>
    <message>
        <source>Enter the notification message</source>
        <translation>Unesite poruku obavijesti</translation>
    </message>
    <message>
        <source>Please enter notification content</source>
        <translation>Molimo unesite sadržaj obavijesti</translation>
    </message>
    <message>
        <source>Campaign Guidelines</source>
        <translation>Smjernice kampanje</translation>
    </message>
    <message>
        <source>• Notifications will be sent to all users who have added the selected template&apos;s pass to their Wallet</source>
        <translation>• Obavijesti će biti poslane svim korisnicima koji su dodali propusnicu odabranog predloška u svoj novčanik</translation>
    </message>
    <message>
        <source>• Keep your messages concise and relevant to drive engagement</source>
        <translation>• Držite poruke kratke i relevantne za poticanje angažmana</translation>
    </message>
    <message>
        <source>• Messages may be delivered with slight delay depending on device settings</source>
        <translation>• Poruke mogu biti dostavljene s manjim kašnjenjem ovisno o postavkama uređaja</translation>
    </message>
    <message>
        <source>• Messages may contain URIs to your website or app. Hyperlinks must be a website or app related to the pass</source>
        <translation>• Poruke mogu sadržavati URI-jeve na vašu web stranicu ili aplikaciju. Hiperveze moraju biti web stranica ili aplikacija povezana s propusnicom</translation>
    </message>
    <message>
        <source>• On Google Wallet, you may send a maximum of 3 messages that trigger a push notification in a 24 hour period</source>
        <translation>• Na Google Wallet-u možete poslati maksimalno 3 poruke koje pokreću push obavijest u 24-satnom periodu</translation>
    </message>
    <message>
        <source>• Google may throttle your push notification delivery quota if it deems you are spamming your users</source>
        <translation>• Google može ograničiti vašu kvotu dostave push obavijesti ako smatra da šaljete neželjenu poštu korisnicima</translation>
    </message>
    <message>
        <source>• The push notification users see on their lock screen is controlled by Google Wallet or Apple Wallet</source>
        <translation>• Push obavijesti koje korisnici vide na zaključanom zaslonu kontroliraju Google Wallet ili Apple Wallet</translation>
    </message>
    <message>
        <source>Publish Campaign</source>
        <translation>Objavi kampanju</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>Šaljem...</translation>
    </message>
    <message>
        <source>API key not available. Please check your account settings.</source>
        <translation>API ključ nije dostupan. Molimo provjerite postavke vašeg računa.</translation>
    </message>
    <message>
        <source>Notification has been sent successfully</source>
        <translation>Obavijest je uspješno poslana</translation>
    </message>
    <message>
        <source>Failed to send notification</source>
        <translation>Neuspjelo slanje obavijesti</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Spremi</translation>
    </message>
    <message>
        <source>Messaging Channels</source>
        <translation>Kanali za slanje poruka</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Omogućeno</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Onemogućeno</translation>
    </message>
    <message>
        <source>Settings saved successfully</source>
        <translation>Postavke su uspješno spremljene</translation>
    </message>
    <message>
        <source>An error occurred while saving settings</source>
        <translation>Dogodila se greška prilikom spremanja postavki</translation>
    </message>
    <message>
        <source>Expired today</source>
        <translation>Istekao danas</translation>
    </message>
    <message>
        <source>Expired yesterday</source>
        <translation>Istekao jučer</translation>
    </message>
    <message>
        <source>Expires today</source>
        <translation>Ističe danas</translation>
    </message>
    <message>
        <source>Expires tomorrow</source>
        <translation>Ističe sutra</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>dan</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>tjedan</translation>
    </message>
    <message>
        <source>weeks</source>
        <translation>tjedana</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>mjesec</translation>
    </message>
    <message>
        <source>months</source>
        <translation>mjeseci</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>godina</translation>
    </message>
    <message>
        <source>years</source>
        <translation>godina</translation>
    </message>
    <message>
        <source>Pass not found in the system.</source>
        <translation>Propusnica nije pronađena u sistemu.</translation>
    </message>
    <message>
        <source>The scanned pass is valid.</source>
        <translation>Skenirana propusnica je važeća.</translation>
    </message>
    <message>
        <source>The scanned pass is invalid or expired.</source>
        <translation>Skenirana propusnica je nevažeća ili istekla.</translation>
    </message>
    <message>
        <source>Valid Until</source>
        <translation>Važeća do</translation>
    </message>
    <message>
        <source>Frozen Until</source>
        <translation>Zamrznuto Do</translation>
    </message>
    <message>
        <source>Arrivals Used</source>
        <translation>Posjeti iskorišteni</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Jučer</translation>
    </message>
    <message>
        <source>Current Week</source>
        <translation>Trenutni tjedan</translation>
    </message>
    <message>
        <source>Previous Week</source>
        <translation>Prethodni tjedan</translation>
    </message>
    <message>
        <source>Current Month</source>
        <translation>Trenutni mjesec</translation>
    </message>
    <message>
        <source>Previous Month</source>
        <translation>Prethodni mjesec</translation>
    </message>
    <message>
        <source>Last 7 Days</source>
        <translation>Zadnjih 7 dana</translation>
    </message>
    <message>
        <source>Last 30 Days</source>
        <translation>Zadnjih 30 dana</translation>
    </message>
    <message>
        <source>Custom Period</source>
        <translation>Prilagođeno razdoblje</translation>
    </message>
    <message>
        <source>Long-term passes</source>
        <translation>Dugoročne propusnice</translation>
    </message>
    <message>
        <source>One-time passes</source>
        <translation>Jednokratne propusnice</translation>
    </message>
    <message>
        <source>Pass updates</source>
        <translation>Ažuriranja propusnica</translation>
    </message>
    <message>
        <source>SMS messages</source>
        <translation>SMS poruke</translation>
    </message>
    <message>
        <source>WhatsApp messages</source>
        <translation>WhatsApp poruke</translation>
    </message>
    <message>
        <source>Viber messages</source>
        <translation>Viber poruke</translation>
    </message>
    <message>
        <source>Time-based Plan</source>
        <translation>Vremenski</translation>
    </message>
    <message>
        <source>Quantity-based Plan</source>
        <translation>Kvantitativni</translation>
    </message>
    <message>
        <source>day</source>
        <translation>dan</translation>
    </message>
    <message>
        <source>Error validating pass: </source>
        <translation>Greška pri validaciji propusnice: </translation>
    </message>
    <message>
        <source>Expired %1 %2 ago</source>
        <translation>Istekao prije %1 %2</translation>
    </message>
    <message>
        <source>%1 %2 left</source>
        <translation>%1 %2 preostalo</translation>
    </message>
    <message>
        <source>%1 is ready to use</source>
        <translation>%1 je spreman za korištenje</translation>
    </message>
    <message>
        <source>Total: %1 members</source>
        <translation>Ukupno: %1 članova</translation>
    </message>
    <message>
        <source>Load more members (%1 of %2)</source>
        <translation>Učitaj više članova (%1 od %2)</translation>
    </message>
    <message>
        <source>Load More Sessions (%1 of %2)</source>
        <translation>Učitaj više (%1/%2)</translation>
    </message>
    <message>
        <source>%1 devices found</source>
        <translation>Pronađeno %1 uređaja</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the membership plan &apos;%1&apos;? This action cannot be undone.</source>
        <translation>Jeste li sigurni da želite obrisati plan članstva &apos;%1&apos;? Ova radnja se ne može poništiti.</translation>
    </message>
    <message>
        <source>Are you sure you want to delete &apos;%1&apos;? This action cannot be undone.</source>
        <translation>Jeste li sigurni da želite obrisati &apos;%1&apos;? Ova akcija se ne može poništiti.</translation>
    </message>
    <message>
        <source>Current location set to %1</source>
        <translation>Trenutna lokacija postavljena na %1</translation>
    </message>
    <message>
        <source>Could not launch URL: </source>
        <translation>Nije moguće pokrenuti URL: </translation>
    </message>
    <message numerus="yes">
        <source>days</source>
        <comment>plural</comment>
        <translation>
            <numerusform>dan</numerusform>
            <numerusform>dana</numerusform>
            <numerusform>dana</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>visits</source>
        <comment>plural</comment>
        <translation>
            <numerusform>dolazak</numerusform>
            <numerusform>dolaska</numerusform>
            <numerusform>dolazaka</numerusform>
        </translation>
    </message>
    <message>
        <source>Enter your email</source>
        <translation>Unesite svoju e-poštu</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Lozinka</translation>
    </message>
    <message>
        <source>Enter your password</source>
        <translation>Unesite svoju lozinku</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Prijava</translation>
    </message>
    <message>
        <source>Please enter your email address</source>
        <translation>Unesite svoju adresu e-pošte</translation>
    </message>
    <message>
        <source>Please enter your password</source>
        <translation>Unesite svoju lozinku</translation>
    </message>
    <message>
        <source>Sign-in failed: </source>
        <translation>Prijava nije uspjela: </translation>
    </message>
    <message>
        <source>Incorrect email or password.</source>
        <translation>Neispravna e-pošta ili lozinka.</translation>
    </message>
    <message>
        <source>No account exists for this email address.</source>
        <translation>Za ovu adresu e-pošte ne postoji račun.</translation>
    </message>
    <message>
        <source>This account has been disabled.</source>
        <translation>Ovaj račun je onemogućen.</translation>
    </message>
    <message>
        <source>Too many attempts. Please try again later.</source>
        <translation>Previše pokušaja. Pokušajte ponovno kasnije.</translation>
    </message>
    <message>
        <source>Could not reach the sign-in service. Check your internet connection and try again.</source>
        <translation>Usluga prijave nije dostupna. Provjerite internetsku vezu i pokušajte ponovno.</translation>
    </message>
    <message>
        <source>Arrival not counted</source>
        <translation>Dolazak nije zabilježen</translation>
    </message>
    <message>
        <source>This scan was not recorded</source>
        <translation>Ovo skeniranje nije zabilježeno</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Natrag</translation>
    </message>
    <message>
        <source>Failed to load passes: </source>
        <translation>Neuspjelo učitavanje propusnica: </translation>
    </message>
    <message>
        <source>Failed to toggle pass status: </source>
        <translation>Neuspjela promjena statusa propusnice: </translation>
    </message>
    <message>
        <source>Failed to delete member: </source>
        <translation>Neuspjelo brisanje člana: </translation>
    </message>
    <message>
        <source>Are you sure you want to delete %1? This action cannot be undone. Only the member is deleted: their passes stay as they are and can still be used.</source>
        <translation>Jeste li sigurni da želite obrisati %1? Ova radnja se ne može poništiti. Briše se samo član: njegove propusnice ostaju kakve jesu i i dalje se mogu koristiti.</translation>
    </message>
</context>
</TS>
